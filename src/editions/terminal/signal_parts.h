// What the files that catch signals share among themselves: signals.cpp (the
// handlers' notes, the wake-up pipe, the break and the ends), crash_report.cpp
// (crash stacks and the crash handler), stall_watch.cpp and job_control.cpp.
// The rest of the program uses signals.h.
#pragma once

#include <signal.h>

namespace frostwhim {
namespace signal_parts {

// Signals that are a crash of the program's own: their handler gives the
// terminal back from what was kept ready, on a stack of its own.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// A breakpoint or a forbidden system call is a crash when the program itself
// raised it, and a request to end when someone sent it.
inline constexpr int kCrashOrSentSignals[] = {SIGTRAP, SIGSYS};

void Install(int signal, void (*handler)(int), int flags);
// A signal ignored when the program started was ignored on purpose (nohup,
// a non-interactive shell's background job): it stays so.
bool IgnoredAtStart(int signal);
void Unblock(int signal);

// The handler of every caught signal but a crash: notes it in gSignals and
// wakes the program (and the stall watch, for one that ends it).
void OnSignal(int signal);

// Gives the program's thread its stack for crashes and installs the crash
// handlers.
void CatchCrashes();
// What was kept ready for a crash, given back without a word to the
// terminal: the descriptor whose settings are kept (-1: none), those
// settings put back at once, and stderr put back (false: none was kept).
int KeptSettingsFd();
void PutKeptSettingsBack();
bool PutKeptStderrBack();

// Starts the thread that ends the program when it is asked to end while
// held in a write; and wakes it, from a signal handler.
void StartStallWatch();
void WakeStallWatch();

}  // namespace signal_parts
}  // namespace frostwhim

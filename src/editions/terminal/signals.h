// Signals, caught so that every way out gives the terminal back whole. The
// handlers only note what came and wake the program through a pipe; the
// program acts on the notes in its own flow. A crash cannot wait for that:
// its handler puts the terminal right from what was made ready beforehand.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace frostwhim {

struct SignalNotes {
  volatile sig_atomic_t breakAsked = 0;  // SIGINT: the PC's Ctrl-Break
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t suspendAsked = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t terminateSignal = 0;  // any other that would end the process
};
extern SignalNotes gSignals;

// Installs the handlers; before ncurses and SDL start, so that they leave
// them alone. A signal that was ignored when the program started stays
// ignored. Crashes are handled on a stack of their own, so that a stack
// overflow still gives the terminal back. Gives the error that left it
// without a wake-up pipe, or 0.
int CatchSignals();

// Marks the program's thread as writing to the terminal or the stream, for
// as long as it lives. A signal to end acts at the next text; while a write
// is held because the terminal takes no output (a stalled connection, output
// paused with Ctrl-S), it could not, and a watch on a thread of its own ends
// the program instead, a quarter of a second into the held write.
class OutputWatch {
 public:
  OutputWatch();
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;
};
// The read end of the wake-up pipe, or -1, and emptying it.
int WakeFd();
void DrainWake();
// On a thread of the program's other than its own: keeps the signals above
// pending there, so that they are all taken on the program's thread.
void BlockCaughtSignals();
// Gives the calling thread a stack of its own for a crash, as the program's
// thread has one: without it a stack overflow there ends the process before
// any handler can give the terminal back. For every thread that runs code
// deep enough to overflow (the sound device's, SDL's audio callback's); the
// stack goes when the thread ends. Calling it again costs a look at a flag.
void KeepCrashStackForThisThread();
// Stops the process as Ctrl-Z would have had it not been caught; returns
// when the shell continues it.
void StopUntilContinued();

// Whether this process's group holds the terminal on `fd`; true when that
// cannot be told (it is not our controlling terminal).
bool InForeground(int fd);
// Whether the terminal on `fd` is this process's controlling terminal: only
// then can the program tell when it is its own to draw on.
bool IsControllingTerminal(int fd);
// Stops the process group as the kernel stops a background job that would
// change its terminal; returns when continued. False when the stop could
// not happen: the group is orphaned, and nobody can ever bring it back.
bool StopForTerminal();

// What a crash handler needs to give the terminal back, ready beforehand.
// `found`: the settings the program found; `set`: as it set them.
void KeepSettingsForCrash(int fd, const termios* found, const termios* set);  // nullptr: none
void KeepResetForCrash(int outputFd, std::string_view reset);  // -1: none
void KeepStderrForCrash(int savedStderr, int aside);  // -1: none

// Ends the process by `signal`'s default action, as if it had not been caught.
[[noreturn]] void ExitBySignal(int signal);

}  // namespace frostwhim

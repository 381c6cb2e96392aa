// The stall watch: a thread of its own, woken through its own pipe by a
// signal that ends the program, looks whether the program's thread is held
// in a write the terminal does not take (output paused with Ctrl-S, a
// stalled connection), and if so ends the program itself.
#include "terminal/signals.h"

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "posix/posix.h"
#include "terminal/signal_parts.h"
#include "terminal/terminal_keys.h"

namespace frostwhim {
namespace {

int gWatchRead = -1;
int gWatchWrite = -1;
std::atomic<std::int64_t> gOutputSinceNs{0};  // when the current write began, or 0
int gOutputDepth = 0;                          // the program's thread's own

// Ends the program from outside its own flow, which is held in a write that
// the terminal does not take. Gives back what can be given without writing
// to it: the terminal's settings (at once, not after the output drains) and
// stderr; what was still to be drawn stays unsent.
[[noreturn]] void EndWhileStalled() {
  // What was typed meanwhile is dropped, as at every other end: the shell
  // must not run it.
  const int settingsFd = signal_parts::KeptSettingsFd();
  if (settingsFd < 0 || InForeground(settingsFd)) DropTypedKeys(isatty(STDIN_FILENO) == 1);
  signal_parts::PutKeptSettingsBack();
  signal_parts::PutKeptStderrBack();
  const int signal = gSignals.terminateSignal;
  if (signal == 0) _exit(255);  // Ctrl-C, whose "^C" could not be written
  ExitBySignal(signal);
}

void* WatchForStalls(void*) {
  // How long the program's thread may stay in one write once it has been
  // asked to end: far longer than any write to a terminal that reads.
  constexpr std::int64_t kStalledNs = 250'000'000;
  constexpr std::int64_t kLookEveryNs = 20'000'000;
  pollfd woken{gWatchRead, POLLIN, 0};
  while (PollFor(&woken, 1, nullptr) < 0 && errno == EINTR) {
  }
  for (;;) {
    const std::int64_t since = gOutputSinceNs.load();
    if (since != 0 && MonotonicNowNs() - since >= kStalledNs) EndWhileStalled();
    const timespec pause = TimespecOf(kLookEveryNs);
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

namespace signal_parts {

void StartStallWatch() {
  int watch[2];
  if (!MakeWakePipe(watch)) return;
  gWatchRead = watch[0];
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // Every signal blocked in it, so that they are all taken on the program's
  // thread; but a crash of its own, which the kernel cannot hold back, must
  // reach the handler that gives the terminal back. And resizes are taken
  // here instead (the program's thread blocks them once this one runs): a
  // flood of them from a loop of `kill` then interrupts this thread, not the
  // show's, which is woken once until it has seen them.
  sigset_t all, before;
  sigfillset(&all);
  for (int signal : kCrashSignals) sigdelset(&all, signal);
  sigdelset(&all, SIGWINCH);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, WatchForStalls, nullptr) == 0) {
    gWatchWrite = watch[1];
    sigaddset(&before, SIGWINCH);
  } else {
    close(watch[0]);
    close(watch[1]);
    gWatchRead = -1;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
}

void WakeStallWatch() {
  if (gWatchWrite < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(gWatchWrite, &byte, 1);
}

}  // namespace signal_parts

OutputWatch::OutputWatch() {
  if (gOutputDepth++ == 0) gOutputSinceNs.store(MonotonicNowNs());
}

OutputWatch::~OutputWatch() {
  if (--gOutputDepth == 0) gOutputSinceNs.store(0);
}

}  // namespace frostwhim

// The signals that break or end the show, resize it or stop and continue it:
// their handler notes what came and wakes the program through a pipe, and
// the program acts on the notes in its own flow. The crash handler is in
// crash_report.cpp, the watch for a write that never ends in
// stall_watch.cpp, the stops of job control in job_control.cpp.
#include "terminal/signals.h"

#include <errno.h>
#include <unistd.h>

#include "posix/posix.h"
#include "terminal/signal_parts.h"

namespace frostwhim {

SignalNotes gSignals;

namespace {

using signal_parts::IgnoredAtStart;
using signal_parts::Install;
using signal_parts::kCrashOrSentSignals;
using signal_parts::OnSignal;

int gWakeRead = -1;
int gWakeWrite = -1;

// Every signal whose default action would end the process with the screen
// still up: each ends the show the orderly way, by that same signal. The
// real-time signals join them when the handlers are installed.
constexpr int kAsyncSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT,
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
};

template <typename Each>
void ForEachAsyncSignal(Each each) {
  for (int signal : kAsyncSignals) each(signal);
  for (int signal : kCrashOrSentSignals) each(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
#endif
}

void InstallUnlessIgnored(int signal, void (*handler)(int), int flags) {
  if (!IgnoredAtStart(signal)) Install(signal, handler, flags);
}

}  // namespace

namespace signal_parts {

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnSignal(int signal) {
  // A flood of resizes (a window dragged, a program sending them in a loop)
  // wakes the program once until it has seen the first.
  if (signal == SIGWINCH && gSignals.resized) return;
  const int savedErrno = errno;
  bool ends = false;
  switch (signal) {
    case SIGINT: gSignals.breakAsked = 1; ends = true; break;
    case SIGWINCH: gSignals.resized = 1; break;
    case SIGTSTP: gSignals.suspendAsked = 1; break;
    case SIGCONT: gSignals.continued = 1; break;
    default: gSignals.terminateSignal = signal; ends = true; break;
  }
  const char byte = 0;
  if (gWakeWrite >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(gWakeWrite, &byte, 1);
  }
  if (ends) WakeStallWatch();
  errno = savedErrno;
}

}  // namespace signal_parts

int CatchSignals() {
  int wake[2];
  int failure = 0;
  if (MakeWakePipe(wake)) {
    gWakeRead = wake[0];
    gWakeWrite = wake[1];
  } else {
    failure = errno;
  }
  // A resize and a continue only ever make the program draw again.
  for (int signal : kAsyncSignals) {
    if (signal == SIGWINCH || signal == SIGCONT) Install(signal, OnSignal, SA_RESTART);
    else InstallUnlessIgnored(signal, OnSignal, SA_RESTART);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) InstallUnlessIgnored(signal, OnSignal, SA_RESTART);
#endif
  signal_parts::CatchCrashes();
  // A standard error whose reader has gone: the write fails, the show goes on.
  Install(SIGPIPE, SIG_IGN, 0);
  signal_parts::StartStallWatch();
  return failure;
}

int WakeFd() { return gWakeRead; }

void DrainWake() {
  char buffer[64];
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

void BlockCaughtSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachAsyncSignal([&set](int signal) { sigaddset(&set, signal); });
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ExitBySignal(int signal) {
  Install(signal, SIG_DFL, 0);
  signal_parts::Unblock(signal);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace frostwhim

/*
 * Turns signals into notes that the program acts on in its own flow, and gives the terminal back
 * if the process crashes. CatchSignals makes the wake-up pipe before it installs the handlers;
 * OnSignal then sets a field of gSignals and writes a byte, so a poll on WakeFd returns and the
 * reader empties the pipe with DrainWake. OnCrash works from globals that the Keep functions
 * filled beforehand. StopUntilContinued and ExitBySignal put the default action back and raise the
 * signal again, so the shell sees a real stop or death by signal.
 */
#include "console/terminal/signals.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "console/terminal/posix.h"

namespace frostwhim {

SignalNotes gSignals;

namespace {

int gWakeRead = -1;
int gWakeWrite = -1;

int gSettingsFd = -1;
termios gSavedSettings{};
int gOutputFd = -1;
char gEmergencyReset[256];
std::size_t gEmergencyResetLength = 0;
int gSavedStderr = -1;
int gStderrAside = -1;  // what was written to stderr while the screen was up

constexpr int kAsyncSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void OnSignal(int signal) {
  // The write below may change errno, and the interrupted code may be about to read it.
  const int savedErrno = errno;
  switch (signal) {
    case SIGINT: gSignals.breakAsked = 1; break;
    case SIGWINCH: gSignals.resized = 1; break;
    case SIGTSTP: gSignals.suspendAsked = 1; break;
    case SIGCONT: gSignals.continued = 1; break;
    default: gSignals.terminateSignal = signal; break;
  }
  // The pipe does not block: when it is full the byte is lost, but the note is already set and the
  // pipe is readable anyway.
  if (gWakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(gWakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

void OnCrash(int signal) {
  if (gOutputFd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(gOutputFd, gEmergencyReset, gEmergencyResetLength);
  }
  if (gSettingsFd >= 0) tcsetattr(gSettingsFd, TCSANOW, &gSavedSettings);
  if (gSavedStderr >= 0) {
    dup2(gSavedStderr, STDERR_FILENO);
    // Whatever was said on the way to the crash (an abort's message) is
    // worth seeing now.
    if (gStderrAside >= 0 && lseek(gStderrAside, 0, SEEK_SET) == 0) {
      char buffer[512];
      ssize_t got;
      while ((got = read(gStderrAside, buffer, sizeof buffer)) > 0) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
      }
    }
  }
  raise(signal);  // the handler was reset on entry: now the default action
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void Unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void CatchSignals() {
  int wake[2];
  if (MakeWakePipe(wake)) {
    gWakeRead = wake[0];
    gWakeWrite = wake[1];
  }
  for (int signal : kAsyncSignals) Install(signal, OnSignal, SA_RESTART);
  // SA_RESETHAND and SA_NODEFER together let the raise at the end of OnCrash take the default
  // action at once.
  for (int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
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
  for (int signal : kAsyncSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void StopUntilContinued() {
  Install(SIGTSTP, SIG_DFL, 0);
  Unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until the shell continues us
  Install(SIGTSTP, OnSignal, SA_RESTART);
}

void KeepSettingsForCrash(int fd, const termios* settings) {
  // Copied before the descriptor is set, because OnCrash takes a descriptor of 0 or more to mean
  // the settings are ready.
  if (settings != nullptr) gSavedSettings = *settings;
  gSettingsFd = settings != nullptr ? fd : -1;
}

void KeepResetForCrash(int outputFd, std::string_view reset) {
  gEmergencyResetLength = std::min(reset.size(), sizeof gEmergencyReset);
  std::memcpy(gEmergencyReset, reset.data(), gEmergencyResetLength);
  gOutputFd = outputFd;
}

void KeepStderrForCrash(int savedStderr, int aside) {
  gSavedStderr = savedStderr;
  gStderrAside = aside;
}

void ExitBySignal(int signal) {
  Install(signal, SIG_DFL, 0);
  Unblock(signal);
  raise(signal);
  // Reached only if the default action did not end the process; SIGTERM, 15, then gives 143.
  _exit(128 + signal);
}

}  // namespace frostwhim

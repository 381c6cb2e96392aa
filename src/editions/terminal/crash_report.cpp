// A crash: the handler cannot wait for the program's own flow, so it puts the
// terminal right from what was kept ready beforehand (its settings, the
// reset it is sent, stderr and what was said there meanwhile), on a stack of
// its own, then ends the process by the crash's own signal.
#include "terminal/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "terminal/signal_parts.h"
#include "terminal/terminal_keys.h"

namespace frostwhim {

using signal_parts::Install;
using signal_parts::kCrashOrSentSignals;
using signal_parts::kCrashSignals;

namespace {

int gSettingsFd = -1;
termios gFoundSettings{};
termios gSetSettings{};
int gOutputFd = -1;
char gEmergencyReset[256];
std::size_t gEmergencyResetLength = 0;
int gSavedStderr = -1;
int gStderrAside = -1;  // what was written to stderr while the screen was up

// A crash from a stack overflow has no stack left to run its handler on.
constexpr std::size_t kCrashStackBytes = 64 * 1024;
bool RunCrashesOn(void* stack) {
  stack_t crashStack{};
  crashStack.ss_sp = stack;
  crashStack.ss_size = kCrashStackBytes;
  return sigaltstack(&crashStack, nullptr) == 0;
}
// The program's thread has its stack from the start, so that even a start
// short of memory has it.
alignas(16) char gCrashStack[kCrashStackBytes];

// Another thread's: made at its first call, let go with the thread. From
// malloc, which fails without throwing.
class ThreadCrashStack {
 public:
  ThreadCrashStack() : memory_(std::malloc(kCrashStackBytes)) {
    if (memory_ != nullptr && !RunCrashesOn(memory_)) {
      std::free(memory_);
      memory_ = nullptr;
    }
  }
  ~ThreadCrashStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory_);
  }
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

 private:
  void* memory_;
};

// Whatever was said on the way to the crash (an abort's message) is worth
// seeing now.
void ShowStderrAside() {
  if (gStderrAside < 0 || lseek(gStderrAside, 0, SEEK_SET) != 0) return;
  char buffer[512];
  ssize_t got;
  while ((got = read(gStderrAside, buffer, sizeof buffer)) > 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
  }
}

void OnCrash(int signal) {
  // A job in the background leaves the terminal to whoever holds it.
  const int terminal = gSettingsFd >= 0 ? gSettingsFd : gOutputFd;
  const pid_t holder = terminal >= 0 ? tcgetpgrp(terminal) : -1;
  if (holder >= 0 && holder != getpgrp()) {
    Install(signal, SIG_DFL, 0);
    raise(signal);
    return;
  }
  if (gOutputFd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(gOutputFd, gEmergencyReset, gEmergencyResetLength);
  }
  signal_parts::PutKeptSettingsBack();
  if (signal_parts::PutKeptStderrBack()) ShowStderrAside();
  Install(signal, SIG_DFL, 0);
  raise(signal);  // now the default action
}

void OnCrashOrSent(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {  // kill, sigqueue, tgkill: sent
    signal_parts::OnSignal(signal);
  } else {
    OnCrash(signal);
  }
}

}  // namespace

namespace signal_parts {

void CatchCrashes() {
  // A thread without a stack for crashes runs the handler on its own stack,
  // as if the flag were not there.
  RunCrashesOn(gCrashStack);
  for (int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int signal : kCrashOrSentSignals) {
    if (IgnoredAtStart(signal)) continue;
    struct sigaction action {};
    action.sa_sigaction = OnCrashOrSent;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER | SA_ONSTACK;
    sigaction(signal, &action, nullptr);
  }
}

int KeptSettingsFd() { return gSettingsFd; }

void PutKeptSettingsBack() {
  if (gSettingsFd >= 0) PutSettingsBack(gSettingsFd, gFoundSettings, gSetSettings, TCSANOW);
}

bool PutKeptStderrBack() {
  if (gSavedStderr < 0) return false;
  dup2(gSavedStderr, STDERR_FILENO);
  return true;
}

}  // namespace signal_parts

void KeepCrashStackForThisThread() { thread_local const ThreadCrashStack stack; }

void KeepSettingsForCrash(int fd, const termios* found, const termios* set) {
  // No handler may read settings half copied.
  gSettingsFd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (found == nullptr || set == nullptr) return;
  gFoundSettings = *found;
  gSetSettings = *set;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gSettingsFd = fd;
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

}  // namespace frostwhim

#include "terminal/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>

#include "posix/posix.h"
#include "terminal/terminal_keys.h"

namespace frostwhim {

SignalNotes gSignals;

namespace {

int gWakeRead = -1;
int gWakeWrite = -1;

int gSettingsFd = -1;
termios gFoundSettings{};
termios gSetSettings{};
int gOutputFd = -1;
char gEmergencyReset[256];
std::size_t gEmergencyResetLength = 0;
int gSavedStderr = -1;
int gStderrAside = -1;  // what was written to stderr while the screen was up

// The stall watch: woken through its own pipe by a signal that ends the
// program, it looks whether the program's thread is held in a write.
int gWatchRead = -1;
int gWatchWrite = -1;
std::atomic<std::int64_t> gOutputSinceNs{0};  // when the current write began, or 0
int gOutputDepth = 0;                          // the program's thread's own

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
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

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

// A breakpoint or a forbidden system call is a crash when the program itself
// raised it, and a request to end when someone sent it.
constexpr int kCrashOrSentSignals[] = {SIGTRAP, SIGSYS};

template <typename Each>
void ForEachAsyncSignal(Each each) {
  for (int signal : kAsyncSignals) each(signal);
  for (int signal : kCrashOrSentSignals) each(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
#endif
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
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
  if (ends && gWatchWrite >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(gWatchWrite, &byte, 1);
  }
  errno = savedErrno;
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
  if (gSettingsFd >= 0) PutSettingsBack(gSettingsFd, gFoundSettings, gSetSettings, TCSANOW);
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
  Install(signal, SIG_DFL, 0);
  raise(signal);  // now the default action
}

void OnCrashOrSent(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {  // kill, sigqueue, tgkill: sent
    OnSignal(signal);
  } else {
    OnCrash(signal);
  }
}

// Ends the program from outside its own flow, which is held in a write that
// the terminal does not take. Gives back what can be given without writing
// to it: the terminal's settings (at once, not after the output drains) and
// stderr; what was still to be drawn stays unsent.
[[noreturn]] void EndWhileStalled() {
  // What was typed meanwhile is dropped, as at every other end: the shell
  // must not run it.
  if (gSettingsFd < 0 || InForeground(gSettingsFd)) DropTypedKeys(isatty(STDIN_FILENO) == 1);
  if (gSettingsFd >= 0) PutSettingsBack(gSettingsFd, gFoundSettings, gSetSettings, TCSANOW);
  if (gSavedStderr >= 0) dup2(gSavedStderr, STDERR_FILENO);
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

// A signal ignored when the program started was ignored on purpose (nohup,
// a non-interactive shell's background job): it stays so.
bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void InstallUnlessIgnored(int signal, void (*handler)(int), int flags) {
  if (!IgnoredAtStart(signal)) Install(signal, handler, flags);
}

void Unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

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
  // A standard error whose reader has gone: the write fails, the show goes on.
  Install(SIGPIPE, SIG_IGN, 0);
  StartStallWatch();
  return failure;
}

OutputWatch::OutputWatch() {
  if (gOutputDepth++ == 0) gOutputSinceNs.store(MonotonicNowNs());
}

OutputWatch::~OutputWatch() {
  if (--gOutputDepth == 0) gOutputSinceNs.store(0);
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

void KeepCrashStackForThisThread() { thread_local const ThreadCrashStack stack; }

void StopUntilContinued() {
  Install(SIGTSTP, SIG_DFL, 0);
  Unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until the shell continues us
  Install(SIGTSTP, OnSignal, SA_RESTART);
}

bool InForeground(int fd) {
  // The program never leaves its process group, so its number is asked once.
  static const pid_t ours = getpgrp();
  const pid_t holder = tcgetpgrp(fd);
  return holder < 0 || holder == ours;
}

bool IsControllingTerminal(int fd) { return tcgetpgrp(fd) >= 0; }

bool StopForTerminal() {
  Install(SIGTTOU, SIG_DFL, 0);
  Unblock(SIGTTOU);
  gSignals.continued = 0;
  // The kernel drops a stop for an orphaned group, so only being continued
  // tells that it happened. Every other thread blocks SIGCONT: its handler
  // runs here, before kill returns.
  kill(0, SIGTTOU);
  return gSignals.continued != 0;
}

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

void ExitBySignal(int signal) {
  Install(signal, SIG_DFL, 0);
  Unblock(signal);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace frostwhim

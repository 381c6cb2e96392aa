#include "console/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/terminal_view.h"

namespace frostwhim {
namespace {

// What the signal handlers leave for the program's own flow; they do nothing
// else but wake it.
volatile sig_atomic_t gBreak = 0;
volatile sig_atomic_t gResize = 0;
volatile sig_atomic_t gSuspend = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gTerminate = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

// What a crash handler needs to give the terminal back, ready beforehand.
int gSettingsFd = -1;
int gOutputFd = -1;
termios gSavedSettings{};
bool gHaveSettings = false;
char gEmergencyReset[256];
std::size_t gEmergencyResetLength = 0;
int gSavedStderr = -1;
int gStderrAside = -1;  // what was written to stderr while the screen was up

constexpr int kAsyncSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A Pause polls (so that a signal wakes it) to 2 ms before its deadline:
// the kernel lets a poll run late by a thousandth of its timeout, 1.1 ms at
// 1100 ms. Then it sleeps to 150 us before the deadline, and from there to
// the deadline itself: a processor wakes sooner from a short sleep (it
// idles less deeply), 15-25 us late instead of 35 us from 2 ms here.
constexpr std::int64_t kPollUntilNs = 2'000'000;
constexpr std::int64_t kLastSleepNs = 150'000;
// Between the two sleeps the screen's update path is warmed up (about
// 12 us), when there is time for it.
constexpr std::int64_t kWarmUpLeastNs = 60'000;

// A lone Esc waits this long for the rest of a key's sequence.
constexpr long kEscapeWaitNs = 25'000'000;

void OnSignal(int signal) {
  const int savedErrno = errno;
  switch (signal) {
    case SIGINT: gBreak = 1; break;
    case SIGWINCH: gResize = 1; break;
    case SIGTSTP: gSuspend = 1; break;
    case SIGCONT: gContinued = 1; break;
    default: gTerminate = signal; break;
  }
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
  if (gHaveSettings && gSettingsFd >= 0) tcsetattr(gSettingsFd, TCSANOW, &gSavedSettings);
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

void BlockAsyncSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kAsyncSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec TimespecOf(std::int64_t ns) {
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void DrainWakePipe() {
  char buffer[64];
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

// Keys one at a time as the user types them: no echo by the terminal, no
// line buffering, no flow control that could freeze the show's output;
// Ctrl-C, Ctrl-Z and Ctrl-\ still raise their signals.
void ApplyInputSettings(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSADRAIN, &settings);
}

}  // namespace

class TerminalConsole::Keys : public KeySource {
 public:
  Keys(TerminalConsole& console) : console_(console), decoder_(console.utf8_) {}

  Key NextKey() override {
    for (;;) {
      if (!queue_.empty()) {
        const Key key = queue_.front();
        queue_.pop_front();
        return key;
      }
      console_.Show();
      console_.ServiceSignals();
      if (gBreak) console_.ActOnBreak();
      if (ended_) return Key{KeyKind::EndOfInput, 0};
      pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
      const timespec escapeWait{0, kEscapeWaitNs};
      const int ready = ppoll(watched, 2, decoder_.Pending() ? &escapeWait : nullptr, nullptr);
      if (ready > 0 && watched[1].revents != 0) DrainWakePipe();
      if (ready == 0) {
        Push(decoder_.Flush());
      } else if (ready > 0 && watched[0].revents != 0) {
        unsigned char bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
          for (ssize_t i = 0; i < got; ++i) Push(decoder_.Feed(bytes[i]));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          ended_ = true;  // end of a file or pipe, a hang-up, or no input at all
          Push(decoder_.Flush());
        }
      }
    }
  }

 private:
  void Push(const KeyDecoder::Keys& keys) {
    for (int i = 0; i < keys.count; ++i) queue_.push_back(keys.key[i]);
  }

  TerminalConsole& console_;
  KeyDecoder decoder_;
  std::deque<Key> queue_;
  bool ended_ = false;
};

TerminalConsole::TerminalConsole() {
  // A closed standard descriptor would be handed to the next file we open
  // (the wake-up pipe, say) and read or written as if it were the terminal.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  terminalFd_ = inputIsTerminal_ ? STDIN_FILENO : outputIsTerminal ? STDOUT_FILENO : -1;
  if (terminalFd_ >= 0 && tcgetattr(terminalFd_, &gSavedSettings) == 0) {
    gHaveSettings = true;
    gSettingsFd = terminalFd_;
  }

  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    gWakeRead = wake[0];
    gWakeWrite = wake[1];
  }
  // Ours before ncurses and SDL start, so that they leave them alone.
  for (int signal : kAsyncSignals) Install(signal, OnSignal, SA_RESTART);
  for (int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
  // Wake-ups as precise as the kernel gives them: a note is due to the
  // millisecond.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  CaptureStderr();
  tone_.OpenInBackground();
  if (outputIsTerminal) {
    view_ = TerminalView::Open(stdout, stdin, utf8_, unseenBecause_);
    if (view_) {
      const std::string& reset = view_->EmergencyReset();
      gEmergencyResetLength = std::min(reset.size(), sizeof gEmergencyReset);
      std::memcpy(gEmergencyReset, reset.data(), gEmergencyResetLength);
      gOutputFd = STDOUT_FILENO;
    }
  }
  if (inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::CaptureStderr() {
  // Sound libraries print warnings; on the terminal they would land in the
  // picture. Keep them aside while the screen is up.
  if (isatty(STDERR_FILENO) != 1) return;
  savedStderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (savedStderr_ < 0) return;
  int aside = memfd_create("frostwhim-stderr", MFD_CLOEXEC);
  if (aside < 0) aside = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (aside >= 0) {
    dup2(aside, STDERR_FILENO);
    gStderrAside = aside;  // kept open for a crash to read back
  }
  gSavedStderr = savedStderr_;
}

void TerminalConsole::ReleaseStderr() {
  if (savedStderr_ < 0) return;
  std::fflush(stderr);
  dup2(savedStderr_, STDERR_FILENO);
  close(savedStderr_);
  savedStderr_ = -1;
  gSavedStderr = -1;
  if (gStderrAside >= 0) {
    close(gStderrAside);
    gStderrAside = -1;
  }
}

void TerminalConsole::Show() {
  if (view_) view_->Show(screen_);
}

void TerminalConsole::ServiceSignals() {
  if (gTerminate) throw TerminatedBySignal{gTerminate};
  if (gSuspend) {
    gSuspend = 0;
    tone_.Hold(true);
    if (sounding_) tone_.WaitUntilQuiet();  // let the tone fade rather than stop dead
    if (view_) view_->Suspend();
    if (gHaveSettings) tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until the shell continues us
    Install(SIGTSTP, OnSignal, SA_RESTART);
    gContinued = 1;
  }
  if (gResize) {
    gResize = 0;
    winsize size{};
    if (view_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      view_->Resize(size.ws_row, size.ws_col, screen_);
    }
  }
  if (gContinued) {
    gContinued = 0;
    if (view_) view_->Redraw(screen_);
    if (inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
    tone_.Hold(false);
  }
}

void TerminalConsole::AfterOutput() {
  Show();
  ServiceSignals();
  if (gBreak) ActOnBreak();
}

void TerminalConsole::ActOnBreak() {
  gBreak = 0;
  tone_.Silence();
  if (inputIsTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);  // keys typed ahead are dropped
  screen_.WriteText("^C");
  screen_.NewLine();
  Show();
  throw BreakRequested{};
}

void TerminalConsole::ClearScreen() {
  screen_.ClearScreen();
  AfterOutput();
}

void TerminalConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  // Shown with the next text, or before the next wait.
  screen_.MoveCursor(column, row);
}

void TerminalConsole::SetForeground(std::uint8_t colour) { screen_.SetForeground(colour); }

void TerminalConsole::SetBackground(std::uint8_t colour) { screen_.SetBackground(colour); }

void TerminalConsole::WriteText(std::string_view text, std::uint16_t width) {
  screen_.WriteText(text, width);
  AfterOutput();
}

void TerminalConsole::NewLine() {
  screen_.NewLine();
  AfterOutput();
}

std::uint8_t TerminalConsole::ReadAnswerChar() {
  Keys keys(*this);
  return ReadAnswerLine(*this, screen_, keys);
}

void TerminalConsole::ToneOn(std::uint16_t hz) {
  // The PC timer cannot divide down to 18 Hz or less.
  if (hz <= 18) return;
  tonesAsked_ = true;
  sounding_ = true;
  tone_.Sound(hz);
}

void TerminalConsole::ToneOff() {
  sounding_ = false;
  tone_.Silence();
}

void TerminalConsole::ReleaseTones() { tone_.Release(); }

void TerminalConsole::Pause(std::uint16_t ms) {
  Show();
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
  for (;;) {
    ServiceSignals();
    const std::int64_t left = deadline - NowNs();
    if (left <= 0) return;
    if (left > kPollUntilNs) {
      // The bulk of the wait, woken by any signal through the pipe.
      const timespec timeout = TimespecOf(left - kPollUntilNs);
      pollfd wake{gWakeRead, POLLIN, 0};
      if (ppoll(&wake, gWakeRead >= 0 ? 1 : 0, &timeout, nullptr) > 0) DrainWakePipe();
      continue;
    }
    if (left <= kLastSleepNs && left > kWarmUpLeastNs && view_) {
      // Awake anyway: run the update path once with nothing to send, so
      // that the next syllable's update finds it in the caches.
      view_->WarmUp();
    }
    const std::int64_t until = left > kLastSleepNs ? deadline - kLastSleepNs : deadline;
    const timespec at = TimespecOf(until);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
  }
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  // A second signal now must not cut the restore short; it stays pending.
  BlockAsyncSignals();
  tone_.Close();
  if (inputIsTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);  // what was typed during the show
  if (view_) view_->Close(screen_);
  if (gHaveSettings) tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
  gOutputFd = -1;
  gHaveSettings = false;
  ReleaseStderr();
  if (!unseenBecause_.empty()) {
    std::fprintf(stderr, "frostwhim: the pictures could not be shown: %s\n", unseenBecause_.c_str());
  }
  if (tonesAsked_) {
    const std::string problem = tone_.Problem();
    if (!problem.empty()) std::fprintf(stderr, "frostwhim: played without sound: %s\n", problem.c_str());
  }
}

void ExitBySignal(int signal) {
  Install(signal, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace frostwhim

#include "terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/line_editor.h"
#include "terminal/posix.h"
#include "terminal/precise_wait.h"
#include "terminal/stream_output.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_view.h"

namespace frostwhim {
namespace {

termios gSavedSettings{};
bool gHaveSettings = false;

// A closed standard descriptor would be handed to the next file we open
// (the wake-up pipe, say) and read or written as if it were the terminal.
void ReopenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

// The console of this process, for a library that ends the program itself.
TerminalConsole* gConsole = nullptr;

// A library that gives up calls exit (ncurses does when it runs out of
// memory while it starts): the terminal is given back all the same, and
// what the library said is shown.
void RestoreAtLibraryExit() {
  if (gConsole != nullptr) gConsole->Restore(true);
}

}  // namespace

TerminalConsole::TerminalConsole() {
  if (gConsole == nullptr) std::atexit(RestoreAtLibraryExit);
  gConsole = this;
  ReopenClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  terminalFd_ = inputIsTerminal_ ? STDIN_FILENO : outputIsTerminal ? STDOUT_FILENO : -1;

  if (const int failure = CatchSignals(); failure != 0) {
    startFailure_ = std::string("no pipe for waking the show: ") + std::strerror(failure);
  }
  AskForPreciseWakeUps();
  if (terminalFd_ >= 0) WaitForTerminalAtStart();
  // Only now: the settings of a terminal the shell still holds are its own.
  if (terminalFd_ >= 0 && tcgetattr(terminalFd_, &gSavedSettings) == 0) {
    gHaveSettings = true;
    KeepSettingsForCrash(terminalFd_, &gSavedSettings);
  }
  if (!startFailure_.empty()) return;

  stderrAside_.Capture();
  if (outputIsTerminal) {
    view_ = TerminalView::Open(stdout, stdin, utf8_, unseenBecause_);
    if (view_) KeepResetForCrash(STDOUT_FILENO, view_->EmergencyReset());
    // Nobody would see the prompt that would then wait for an answer.
    if (!view_ && (errno == EMFILE || errno == ENFILE)) {
      startFailure_ = unseenBecause_;
      return;
    }
  }
  const Presentation presentation =
      ChoosePresentation(ReadStandardStreams(view_ != nullptr, stderrAside_.UserFd()));
  if (!presentation.screen) stream_ = std::make_unique<StreamOutput>(presentation, utf8_, stderrAside_.UserFd());
  if (inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
}

TerminalConsole::~TerminalConsole() {
  Restore();
  if (gConsole == this) gConsole = nullptr;
}

bool TerminalConsole::OwnsTerminal() const { return terminalFd_ < 0 || InForeground(terminalFd_); }

void TerminalConsole::WaitForTerminalAtStart() {
  // Started in the background (`frostwhim &`): stopped before the first
  // change to the terminal, as the kernel would stop it, until `fg`. A
  // signal to end (`kill %1` sends SIGTERM, then SIGCONT) ends it here,
  // with nothing to give back.
  while (!OwnsTerminal()) {
    if (gSignals.terminateSignal) ExitBySignal(gSignals.terminateSignal);
    if (!StopForTerminal()) ExitBySignal(SIGHUP);  // orphaned: as if hung up
  }
  gSignals.continued = 0;  // nothing has been drawn yet
}

void TerminalConsole::WaitForTerminal() {
  while (!OwnsTerminal()) {
    if (gSignals.terminateSignal) throw TerminatedBySignal{gSignals.terminateSignal};
    // An orphaned group's terminal belongs to a shell that never knew it:
    // ending is the only way not to paint over it.
    if (!StopForTerminal()) throw TerminatedBySignal{SIGHUP};
  }
  gSignals.continued = 0;
}

bool TerminalConsole::NeedsTerminal() const {
  return view_ != nullptr || !answered_ || isatty(STDOUT_FILENO) == 1;
}

void TerminalConsole::ComeBack() {
  if (NeedsTerminal()) WaitForTerminal();
  gSignals.continued = 0;
  if (view_) view_->Redraw(screen_);
  if (inputIsTerminal_ && OwnsTerminal()) ApplyInputSettings(STDIN_FILENO);
  tone_.Hold(false);
}

void TerminalConsole::Show(bool follow) {
  if (!view_) return;
  // A scene is a burst of a hundred texts within a millisecond: asking the
  // terminal whose it is once per burst, not per text, spares a thousand
  // system calls a show; a syllable is still drawn only after a fresh look.
  const std::int64_t now = MonotonicNowNs();
  if (now - ownedSeenNs_ > kOwnershipFreshNs) {
    if (!OwnsTerminal()) {
      // Another group took the terminal while the show ran: hold, stop, and
      // draw it all again once back in the foreground.
      ownedSeenNs_ = 0;
      tone_.Hold(true);
      ComeBack();
      return;
    }
    ownedSeenNs_ = now;
  }
  if (follow) view_->FollowCursor(screen_);
  view_->Show(screen_);
}

void TerminalConsole::ServiceSignals() {
  if (gSignals.terminateSignal) throw TerminatedBySignal{gSignals.terminateSignal};
  if (gSignals.suspendAsked) {
    gSignals.suspendAsked = 0;
    tone_.Hold(true);
    if (sounding_) tone_.WaitUntilQuiet();  // let the tone fade rather than stop dead
    if (OwnsTerminal()) {
      if (view_) view_->Suspend();
      const OutputWatch draining;
      if (gHaveSettings) tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
    }
    StopUntilContinued();
    // `kill %1` of the stopped job: end without drawing.
    if (gSignals.terminateSignal) throw TerminatedBySignal{gSignals.terminateSignal};
    gSignals.continued = 1;
  }
  if (gSignals.resized) {
    gSignals.resized = 0;
    const std::int64_t now = MonotonicNowNs();
    if (resizeFirstNs_ == 0) resizeFirstNs_ = now;
    resizeLastNs_ = now;
  }
  if (gSignals.continued) {
    gSignals.continued = 0;
    ComeBack();  // continued in the background (`bg`): stopped again first
  }
  if (resizeFirstNs_ != 0 && MonotonicNowNs() >= ResizeDueNs()) {
    resizeFirstNs_ = 0;
    if (view_ && !OwnsTerminal()) {
      tone_.Hold(true);
      ComeBack();
    }
    winsize size{};
    if (view_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      view_->Resize(size.ws_row, size.ws_col, screen_);
    }
  }
}

std::int64_t TerminalConsole::ResizeDueNs() const {
  if (resizeFirstNs_ == 0) return 0;
  return std::min(resizeLastNs_ + kResizeSettleNs, resizeFirstNs_ + kResizeLatestNs);
}

void TerminalConsole::AfterOutput(bool follow) {
  Show(follow);
  ServiceSignals();
  if (gSignals.breakAsked) ActOnBreak();
}

void TerminalConsole::ActOnBreak() {
  gSignals.breakAsked = 0;
  tone_.Silence();
  DropTypedKeys(inputIsTerminal_);  // keys typed ahead
  if (stream_) stream_->Break(answered_);
  screen_.WriteText("^C");
  screen_.NewLine();
  Show();
  throw BreakRequested{};
}

template <typename Call>
void TerminalConsole::ToStream(Call call) {
  if (!stream_) return;
  try {
    call(stream_->lyrics());
  } catch (const OutputClosed&) {
    // Ctrl-C reaches the whole pipeline at once: a reader that went with it
    // (`frostwhim | tee`) was ended by the same break, which comes first.
    if (gSignals.breakAsked) ActOnBreak();
    throw;
  }
}

void TerminalConsole::ClearScreen() {
  screen_.ClearScreen();
  ToStream([](LyricStream& lyrics) { lyrics.ClearScreen(); });
  AfterOutput();
}

void TerminalConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  // Shown with the next text, or before the next wait.
  screen_.MoveCursor(column, row);
  ToStream([&](LyricStream& lyrics) { lyrics.MoveCursor(column, row); });
}

void TerminalConsole::SetForeground(std::uint8_t colour) {
  screen_.SetForeground(colour);
  ToStream([&](LyricStream& lyrics) { lyrics.SetForeground(colour); });
}

void TerminalConsole::SetBackground(std::uint8_t colour) {
  screen_.SetBackground(colour);
  ToStream([&](LyricStream& lyrics) { lyrics.SetBackground(colour); });
}

void TerminalConsole::WriteText(std::string_view text, std::uint16_t width) {
  screen_.WriteText(text, width);
  ToStream([&](LyricStream& lyrics) { lyrics.WriteText(text, width); });
  AfterOutput();
}

void TerminalConsole::NewLine() {
  screen_.NewLine();
  ToStream([](LyricStream& lyrics) { lyrics.NewLine(); });
  AfterOutput();
}

std::uint8_t TerminalConsole::ReadAnswerChar() {
  TerminalKeys keys(utf8_, [this] { AfterOutput(true); }, [this] { return ResizeDueNs(); });
  std::uint8_t answer = 0;
  if (stream_) {
    stream_->ThrowIfReaderGone();
    ToStream([&](LyricStream& lyrics) { answer = lyrics.ReadAnswer(keys); });
  } else {
    answer = ReadAnswerLine(*this, screen_, keys);
  }
  answered_ = true;
  return answer;
}

void TerminalConsole::ToneOn(std::uint16_t hz) {
  // The PC timer cannot divide down to 18 Hz or less.
  if (hz <= 18) return;
  if (!tonesAsked_) tone_.OpenInBackground();  // sounds were asked for: only now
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
  Show(true);
  ToStream([](LyricStream& lyrics) { lyrics.Flush(); });
  WaitHooks hooks;
  hooks.service = [this] { ServiceSignals(); };
  hooks.dueNs = [this] { return ResizeDueNs(); };
  if (view_) hooks.warmUp = [this] { view_->WarmUp(); };
  WaitFor(ms, hooks);
}

void TerminalConsole::Restore(bool failed) {
  if (restored_) return;
  restored_ = true;
  // A second signal now must not cut the restore short; it stays pending.
  BlockCaughtSignals();
  tone_.Silence();  // fading while the terminal is put right
  // The terminal first, always; a stopped or background job leaves it to
  // the shell that holds it, as it is.
  const bool ours = OwnsTerminal();
  if (ours) DropTypedKeys(inputIsTerminal_);  // what was typed during the show
  if (view_) {
    if (ours) view_->Close(screen_);
    else view_->Abandon();
  }
  if (ours && gHaveSettings) {
    const OutputWatch draining;  // the settings wait for the output to drain
    tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
  }
  KeepResetForCrash(-1, {});
  KeepSettingsForCrash(-1, nullptr);
  gHaveSettings = false;
  // Then the sound device, for a few buffers at most.
  soundAbandoned_ = !tone_.Close();
  stderrAside_.Release(failed || !startFailure_.empty());
  if (!ours && isatty(STDERR_FILENO) == 1) return;
  if (!startFailure_.empty()) {
    std::fprintf(stderr, "frostwhim: cannot start: %s\n", startFailure_.c_str());
    return;
  }
  if (!unseenBecause_.empty()) {
    std::fprintf(stderr, "frostwhim: the pictures could not be shown: %s\n", unseenBecause_.c_str());
  }
  if (tonesAsked_) {
    const std::string problem = tone_.Problem();
    if (!problem.empty()) std::fprintf(stderr, "frostwhim: played without sound: %s\n", problem.c_str());
  }
}

}  // namespace frostwhim

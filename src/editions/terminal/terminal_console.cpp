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
#include <new>

#include "base/run_show.h"
#include "pc/line_editor.h"
#include "posix/posix.h"
#include "terminal/signal_wait.h"
#include "terminal/stream_output.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_view.h"

namespace frostwhim {
namespace {

// The terminal's settings as the program found them, and as it set them.
termios gSavedSettings{};
termios gSetSettings{};
bool gHaveSettings = false;

// A closed standard descriptor would be handed to the next file we open
// (the wake-up pipe, say) and read or written as if it were the terminal.
// Gives whether standard output was closed.
bool ReopenClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == STDOUT_FILENO) outputClosed = true;
      const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
  return outputClosed;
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

// The screen's calls, handed on to the text stream.
class TerminalConsole::StreamMirror : public ScreenMirror {
 public:
  explicit StreamMirror(TerminalConsole& console) : console_(console) {}
  void ClearScreen() override {
    console_.ToStream([](LyricStream& lyrics) { lyrics.ClearScreen(); });
  }
  void MoveCursor(std::uint8_t column, std::uint8_t row) override {
    console_.ToStream([&](LyricStream& lyrics) { lyrics.MoveCursor(column, row); });
  }
  void SetForeground(std::uint8_t colour) override {
    console_.ToStream([&](LyricStream& lyrics) { lyrics.SetForeground(colour); });
  }
  void SetBackground(std::uint8_t colour) override {
    console_.ToStream([&](LyricStream& lyrics) { lyrics.SetBackground(colour); });
  }
  void WriteText(std::string_view text, std::uint16_t width) override {
    console_.ToStream([&](LyricStream& lyrics) { lyrics.WriteText(text, width); });
  }
  void NewLine() override {
    console_.ToStream([](LyricStream& lyrics) { lyrics.NewLine(); });
  }

 private:
  TerminalConsole& console_;
};

TerminalConsole::TerminalConsole() {
  if (gConsole == nullptr) std::atexit(RestoreAtLibraryExit);
  gConsole = this;
  const bool outputClosed = ReopenClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  terminalFd_ = inputIsTerminal_ ? STDIN_FILENO : outputIsTerminal ? STDOUT_FILENO : -1;
  terminalIsControlled_ = terminalFd_ < 0 || IsControllingTerminal(terminalFd_);

  if (const int failure = CatchSignals(); failure != 0) {
    startFailure_ = std::string("no pipe for waking the show: ") + std::strerror(failure);
  }
  AskForPreciseWakeUps();
  if (terminalFd_ >= 0) WaitForTerminalAtStart();
  // Only now: the settings of a terminal the shell still holds are its own.
  if (terminalFd_ >= 0 && tcgetattr(terminalFd_, &gSavedSettings) == 0) {
    gHaveSettings = true;
    NoteSettingsSet();
  }
  if (!startFailure_.empty()) return;

  stderrAside_.Capture();
  // `frostwhim >&-`: the show goes nowhere (the text stream into
  // /dev/null); the end says so, as where the pictures cannot be drawn.
  if (outputClosed) unseenBecause_ = "standard output is closed";
  try {
    OpenOutput(outputIsTerminal);  // ncurses sets its own
  } catch (const std::bad_alloc&) {
    startFailure_ = "out of memory";
  }
  if (startFailure_.empty() && inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
  NoteSettingsSet();
}

void TerminalConsole::NoteSettingsSet() {
  if (!gHaveSettings) return;
  if (tcgetattr(terminalFd_, &gSetSettings) != 0) gSetSettings = gSavedSettings;
  KeepSettingsForCrash(terminalFd_, &gSavedSettings, &gSetSettings);
}

void TerminalConsole::OpenOutput(bool outputIsTerminal) {
  // A terminal this process does not control (started with `setsid`, or
  // output sent to another terminal) may be someone else's at any moment,
  // and nothing tells when: it gets the plain text, never a picture that
  // would paint over its owner's screen and clear it at the end.
  if (outputIsTerminal && !IsControllingTerminal(STDOUT_FILENO)) {
    unseenBecause_ = "the terminal is not this program's controlling terminal";
  } else if (outputIsTerminal) {
    view_ = TerminalView::Open(stdout, stdin, utf8_, unseenBecause_);
    if (view_) KeepResetForCrash(STDOUT_FILENO, view_->EmergencyReset());
    // Nobody would see the prompt that would then wait for an answer.
    if (!view_ && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) {
      startFailure_ = unseenBecause_;
      return;
    }
  }
  const Presentation presentation =
      ChoosePresentation(ReadStandardStreams(view_ != nullptr, stderrAside_.UserFd()));
  if (!presentation.screen) {
    stream_ = std::make_unique<StreamOutput>(presentation, utf8_, stderrAside_.UserFd());
    streamMirror_ = std::make_unique<StreamMirror>(*this);
    MirrorTo(streamMirror_.get());
  }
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
  if (view_) view_->Redraw(screen());
  if (inputIsTerminal_ && gHaveSettings && OwnsTerminal()) ApplyInputSettings(STDIN_FILENO);
  if (OwnsTerminal()) NoteSettingsSet();
  tone_.Hold(false);
}

void TerminalConsole::ShowScreen(bool follow) {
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
  if (follow) view_->FollowCursor(screen());
  view_->Show(screen());
}

void TerminalConsole::ServiceSignals() {
  if (gSignals.terminateSignal) throw TerminatedBySignal{gSignals.terminateSignal};
  if (gSignals.suspendAsked) {
    gSignals.suspendAsked = 0;
    tone_.Hold(true);
    if (sounding_) tone_.WaitUntilQuiet();  // let the tone fade rather than stop dead
    if (OwnsTerminal()) {
      const termios now = gHaveSettings ? SettingsNow() : termios{};
      if (view_) view_->Suspend();
      const OutputWatch draining;
      if (gHaveSettings) PutSettingsBack(terminalFd_, gSavedSettings, gSetSettings, TCSADRAIN, &now);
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
      view_->Resize(size.ws_row, size.ws_col, screen());
    }
  }
}

std::int64_t TerminalConsole::ResizeDueNs() const {
  if (resizeFirstNs_ == 0) return 0;
  return std::min(resizeLastNs_ + kResizeSettleNs, resizeFirstNs_ + kResizeLatestNs);
}

void TerminalConsole::AfterOutput() {
  ShowScreen();
  ServiceSignals();
}

bool TerminalConsole::TakeBreak() {
  if (!gSignals.breakAsked) return false;
  gSignals.breakAsked = 0;
  return true;
}

void TerminalConsole::StopForBreak() {
  tone_.Silence();
  DropTypedKeys(inputIsTerminal_);  // keys typed ahead
  if (stream_) stream_->Break(answered_);
}

template <typename Call>
void TerminalConsole::ToStream(Call call) {
  if (!stream_) return;
  try {
    call(stream_->lyrics());
  } catch (const OutputClosed&) {
    // Ctrl-C reaches the whole pipeline at once: a reader that went with it
    // (`frostwhim | tee`) was ended by the same break, which comes first.
    ServiceBreak();
    throw;
  }
}

std::uint8_t TerminalConsole::ReadAnswerChar() {
  TerminalKeys keys(
      utf8_,
      [this] {
        ShowScreen(/*follow=*/true);
        ServiceSignals();
        ServiceBreak();
      },
      [this] { return ResizeDueNs(); });
  std::uint8_t answer = 0;
  if (stream_) {
    stream_->ThrowIfReaderGone();
    ToStream([&](LyricStream& lyrics) { answer = lyrics.ReadAnswer(keys); });
  } else {
    answer = ReadAnswerLine(*this, screen(), keys);
  }
  answered_ = true;
  // A terminal the program does not control goes back to whoever holds it
  // as soon as the answer is in: its settings are theirs again, and so is
  // what is typed on it from now on.
  if (!terminalIsControlled_ && gHaveSettings) GiveSettingsBack(SettingsNow());
  return answer;
}

void TerminalConsole::SoundTone(std::uint16_t hz) {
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
  ShowScreen(/*follow=*/true);
  ToStream([](LyricStream& lyrics) { lyrics.Flush(); });
  WaitHooks hooks;
  hooks.service = [this] { ServiceSignals(); };
  hooks.dueNs = [this] { return ResizeDueNs(); };
  if (view_) hooks.warmUp = [this] { view_->WarmUp(); };
  WaitFor(ms, hooks);
}

termios TerminalConsole::SettingsNow() const {
  termios now{};
  if (tcgetattr(terminalFd_, &now) != 0) now = gSetSettings;
  return now;
}

void TerminalConsole::GiveSettingsBack(const termios& now) {
  {
    const OutputWatch draining;  // the settings wait for the output to drain
    PutSettingsBack(terminalFd_, gSavedSettings, gSetSettings, TCSADRAIN, &now);
  }
  KeepSettingsForCrash(-1, nullptr, nullptr);
  gHaveSettings = false;
}

void TerminalConsole::Restore(bool failed) {
  if (restored_) return;
  restored_ = true;
  // Signals are still caught: their handlers only take notes, which nothing
  // acts on from here, and a signal to end must reach the stall watch, which
  // ends the program if this hand-back is held in a write the terminal does
  // not take.
  tone_.Silence();  // fading while the terminal is put right
  // The terminal first, always; a stopped or background job leaves it to
  // the shell that holds it, as it is.
  const bool ours = OwnsTerminal();
  if (ours && terminalIsControlled_) DropTypedKeys(inputIsTerminal_);  // what was typed during the show
  // Read before ncurses puts back what it found, over whatever is there.
  const termios now = gHaveSettings ? SettingsNow() : termios{};
  if (view_) {
    if (ours) view_->Close(screen());
    else view_->Abandon();
  }
  if (ours && gHaveSettings) GiveSettingsBack(now);
  KeepResetForCrash(-1, {});
  KeepSettingsForCrash(-1, nullptr, nullptr);
  gHaveSettings = false;
  // Then the sound device, for a few buffers at most.
  soundAbandoned_ = !tone_.Close();
  stderrAside_.Release(failed || !startFailure_.empty());
  if (!ours && isatty(STDERR_FILENO) == 1) return;
  ReportShowEnd(stderr, ShowEnd{.startFailure = startFailure_, .unseenBecause = unseenBecause_, .tonesAsked = tonesAsked_},
                tone_);
}

}  // namespace frostwhim

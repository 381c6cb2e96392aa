/*
 * Keeps the picture in screen_ and carries it to a drawn view or a stream of lyrics, with tones
 * alongside. Drawing calls change screen_ and repeat the step on stream_ when there is one;
 * writes, new lines and clears then go through AfterOutput, which shows the picture and acts on
 * the signals noted by the handlers. A break or a terminating signal leaves as an exception, so
 * output calls can unwind the caller. The constructor saves the terminal's settings before
 * changing them, and Restore puts them back once.
 */
#include "console/terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "console/line_editor.h"
#include "console/terminal/posix.h"
#include "console/terminal/precise_wait.h"
#include "console/terminal/stream_output.h"
#include "console/terminal/terminal_keys.h"
#include "console/terminal/terminal_view.h"

namespace frostwhim {
namespace {

termios gSavedSettings{};
bool gHaveSettings = false;

// A closed standard descriptor would be handed to the next file we open
// (the wake-up pipe, say) and read or written as if it were the terminal.
void ReopenClosedStandardDescriptors() {
  // Open takes the lowest free number, so with 0 closed it normally returns 0 itself and there is
  // nothing to move. Input then reads as ended, and output is discarded.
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

}  // namespace

TerminalConsole::TerminalConsole() {
  ReopenClosedStandardDescriptors();
  // Must precede nl_langinfo, which would otherwise describe the plain C locale.
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  // With input redirected from a file and output on a terminal this is 1; with neither on a
  // terminal it is -1 and no settings are saved.
  terminalFd_ = inputIsTerminal_ ? STDIN_FILENO : outputIsTerminal ? STDOUT_FILENO : -1;
  if (terminalFd_ >= 0 && tcgetattr(terminalFd_, &gSavedSettings) == 0) {
    gHaveSettings = true;
    KeepSettingsForCrash(terminalFd_, &gSavedSettings);
  }

  CatchSignals();
  AskForPreciseWakeUps();

  // Ahead of the sound, which opens in the background and may print at any moment from then on.
  stderrAside_.Capture();
  tone_.OpenInBackground();
  if (outputIsTerminal) {
    view_ = TerminalView::Open(stdout, stdin, utf8_, unseenBecause_);
    if (view_) KeepResetForCrash(STDOUT_FILENO, view_->EmergencyReset());
  }
  // Asks about the user's own stderr, since descriptor 2 may already lead to the aside file.
  const Presentation presentation =
      ChoosePresentation(ReadStandardStreams(view_ != nullptr, stderrAside_.UserFd()));
  if (!presentation.screen) stream_ = std::make_unique<StreamOutput>(presentation, utf8_, stderrAside_.UserFd());
  if (inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Show() {
  if (view_) view_->Show(screen_);
}

void TerminalConsole::ServiceSignals() {
  // Tested first and not cleared, so a pending termination goes before a suspend or a redraw, and
  // later calls throw again.
  if (gSignals.terminateSignal) throw TerminatedBySignal{gSignals.terminateSignal};
  if (gSignals.suspendAsked) {
    gSignals.suspendAsked = 0;
    tone_.Hold(true);
    if (sounding_) tone_.WaitUntilQuiet();  // let the tone fade rather than stop dead
    if (view_) view_->Suspend();
    if (gHaveSettings) tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
    StopUntilContinued();
    // Makes the block at the end run in this same call, whether or not SIGCONT's handler has left
    // its note. A resize is handled in between, so the redraw comes after the new size is known.
    gSignals.continued = 1;
  }
  if (gSignals.resized) {
    gSignals.resized = 0;
    winsize size{};
    if (view_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      view_->Resize(size.ws_row, size.ws_col, screen_);
    }
  }
  if (gSignals.continued) {
    gSignals.continued = 0;
    if (view_) view_->Redraw(screen_);
    if (inputIsTerminal_) ApplyInputSettings(STDIN_FILENO);
    tone_.Hold(false);
  }
}

// Pause services signals without looking at breakAsked, so a Ctrl-C during a wait stays noted
// until the next call that comes through here.
void TerminalConsole::AfterOutput() {
  Show();
  ServiceSignals();
  if (gSignals.breakAsked) ActOnBreak();
}

void TerminalConsole::ActOnBreak() {
  gSignals.breakAsked = 0;
  tone_.Silence();
  if (inputIsTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);  // keys typed ahead are dropped
  if (stream_) stream_->lyrics().Break();
  // Written to screen_ directly: this class's own WriteText would go through AfterOutput and
  // service signals halfway through the break.
  screen_.WriteText("^C");
  screen_.NewLine();
  Show();
  throw BreakRequested{};
}

void TerminalConsole::ClearScreen() {
  screen_.ClearScreen();
  if (stream_) stream_->lyrics().ClearScreen();
  AfterOutput();
}

void TerminalConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  // Shown with the next text, or before the next wait.
  screen_.MoveCursor(column, row);
  if (stream_) stream_->lyrics().MoveCursor(column, row);
}

void TerminalConsole::SetForeground(std::uint8_t colour) {
  screen_.SetForeground(colour);
  if (stream_) stream_->lyrics().SetForeground(colour);
}

void TerminalConsole::SetBackground(std::uint8_t colour) {
  screen_.SetBackground(colour);
  if (stream_) stream_->lyrics().SetBackground(colour);
}

void TerminalConsole::WriteText(std::string_view text, std::uint16_t width) {
  screen_.WriteText(text, width);
  if (stream_) stream_->lyrics().WriteText(text, width);
  AfterOutput();
}

void TerminalConsole::NewLine() {
  screen_.NewLine();
  if (stream_) stream_->lyrics().NewLine();
  AfterOutput();
}

std::uint8_t TerminalConsole::ReadAnswerChar() {
  // The callback lets the key source show the picture and act on signals, so a break can throw out
  // of the reading.
  TerminalKeys keys(utf8_, [this] { AfterOutput(); });
  if (stream_) {
    stream_->ThrowIfReaderGone();
    return stream_->lyrics().ReadAnswer(keys);
  }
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

// Cursor moves and colours are not shown by their own calls, so the picture and the lyrics are
// brought up to date first. WaitFor gets only the length, so time spent on that is not taken off
// the wait.
void TerminalConsole::Pause(std::uint16_t ms) {
  Show();
  if (stream_) stream_->lyrics().Flush();
  WaitHooks hooks;
  hooks.service = [this] { ServiceSignals(); };
  if (view_) hooks.warmUp = [this] { view_->WarmUp(); };
  WaitFor(ms, hooks);
}

// Runs once, though both main and the destructor call it.
void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  // A second signal now must not cut the restore short; it stays pending.
  BlockCaughtSignals();
  tone_.Close();
  if (inputIsTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);  // what was typed during the show
  if (view_) view_->Close(screen_);
  if (gHaveSettings) tcsetattr(terminalFd_, TCSADRAIN, &gSavedSettings);
  // Dropped only now that the terminal is back: a crash in the steps above still needs both, and a
  // later one must not send the reset into the user's shell screen.
  KeepResetForCrash(-1, {});
  KeepSettingsForCrash(-1, nullptr);
  gHaveSettings = false;
  // Before the messages below, which would otherwise go to the aside file and be lost with it.
  stderrAside_.Release();
  if (!unseenBecause_.empty()) {
    std::fprintf(stderr, "frostwhim: the pictures could not be shown: %s\n", unseenBecause_.c_str());
  }
  if (tonesAsked_) {
    const std::string problem = tone_.Problem();
    if (!problem.empty()) std::fprintf(stderr, "frostwhim: played without sound: %s\n", problem.c_str());
  }
}

}  // namespace frostwhim

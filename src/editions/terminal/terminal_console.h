// The console on a real terminal and sound card: the screen model shown
// through ncursesw (or, where it cannot be drawn, told as plain text), the
// keyboard read and edited by our own line editor, the tone through SDL, and
// Pause on the monotonic clock.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/screen_console.h"
#include "terminal/signals.h"
#include "terminal/stderr_aside.h"
#include "terminal/tone_device.h"

namespace frostwhim {

class StreamOutput;
class TerminalView;

// Thrown out of a console operation when a signal asks the program to end
// (SIGTERM, SIGHUP, SIGUSR1, ...). Restore, then ExitBySignal.
struct TerminatedBySignal {
  int signal;
};

class TerminalConsole : public ScreenConsole {
 public:
  TerminalConsole();
  ~TerminalConsole() override;

  std::uint8_t ReadAnswerChar() override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override;

  // Gives the terminal back as the show left its screen, silences the
  // speaker and says on stderr why the show was silent, if it was. `failed`:
  // the program ends with an error, and what the libraries said on stderr
  // meanwhile is shown first. Safe to call more than once.
  void Restore(bool failed = false);
  // Why the show cannot even start (no descriptors left, say), or empty.
  // The program then ends at once: it would wait at a prompt nobody sees.
  const std::string& StartFailure() const { return startFailure_; }
  // After Restore: the sound device's threads were left running, stuck in
  // the device; the process must end with _exit.
  bool SoundAbandoned() const { return soundAbandoned_; }

 private:
  class StreamMirror;

  // After every text, line end and clear: the screen shown, and the
  // signals but Ctrl-C acted on (the break comes next, in ServiceBreak).
  void AfterOutput() override;
  void Show() override { ShowScreen(); }
  void SoundTone(std::uint16_t hz) override;
  bool TakeBreak() override;
  void StopForBreak() override;
  // Hands a call to the text stream, if there is one.
  template <typename Call>
  void ToStream(Call call);
  // Whether the show still needs the terminal: to draw on, to ask on, or
  // to write its text to. A stream to a file or a pipe, once answered, goes
  // on in the background (`bg`).
  bool NeedsTerminal() const;
  // Acts on what the signal handlers noted but Ctrl-C, which waits for the
  // next text or key read; throws for a signal that ends the program.
  void ServiceSignals();
  // `follow`: the user looks at the cursor now (a key read): the view of a
  // small window moves to it.
  void ShowScreen(bool follow = false);
  bool OwnsTerminal() const;
  // Opens what the show goes to: the screen, or the plain text stream.
  void OpenOutput(bool outputIsTerminal);
  // Gives back what the program changed of the terminal's settings, where
  // they still read as it set them in `now` (see SettingsToGiveBack): a
  // parent sharing the terminal (`watch`) may have put its own back first.
  void GiveSettingsBack(const termios& now);
  termios SettingsNow() const;
  // Notes the terminal's settings as the program has just set them.
  void NoteSettingsSet();
  // When the terminal was last seen to be the program's, and for how long
  // that look holds.
  std::int64_t ownedSeenNs_ = 0;
  static constexpr std::int64_t kOwnershipFreshNs = 1'000'000;
  void WaitForTerminalAtStart();
  // Stops until this process group holds the terminal again; throws for a
  // signal to end, or when nobody can bring the group back.
  void WaitForTerminal();
  // Then draws everything again and takes the keys as the show needs them.
  void ComeBack();
  // When a pending repaint for a resize is due, or 0 for none.
  std::int64_t ResizeDueNs() const;

  // A burst of resizes (a window dragged, a flood of SIGWINCH) is repainted
  // once, when it has settled, or at the latest this long after it began.
  static constexpr std::int64_t kResizeSettleNs = 25'000'000;
  static constexpr std::int64_t kResizeLatestNs = 200'000'000;
  std::int64_t resizeFirstNs_ = 0;  // the first resize not yet repainted, or 0
  std::int64_t resizeLastNs_ = 0;

  std::unique_ptr<TerminalView> view_;
  // Where the screen cannot be drawn: the show as plain text, fed every
  // screen call.
  std::unique_ptr<StreamOutput> stream_;
  std::unique_ptr<StreamMirror> streamMirror_;
  ToneDevice tone_;
  bool utf8_ = true;
  bool inputIsTerminal_ = false;
  int terminalFd_ = -1;  // the terminal whose settings are saved, or -1
  // That terminal is this process's controlling terminal (or there is none).
  bool terminalIsControlled_ = true;
  bool restored_ = false;
  bool tonesAsked_ = false;
  bool answered_ = false;
  StderrAside stderrAside_;
  bool sounding_ = false;
  std::string unseenBecause_;  // why nothing could be drawn on the terminal
  std::string startFailure_;
  bool soundAbandoned_ = false;
};

}  // namespace frostwhim

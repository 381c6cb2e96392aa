// The console every edition's console is built on. The screen model takes
// every call (fed as well to a mirror, where the edition keeps one); a
// break the edition noted is acted on at the next text, line end, clear or
// key read, with "^C" and a line end on the screen; a tone the PC's timer
// cannot make is no tone. Each edition keeps only what is its own: how it
// shows the screen, its keys, its waits, its sound.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/text_screen.h"

namespace frostwhim {

// Another picture of the screen kept beside the model and fed the same
// calls in the same order (the terminal's plain text stream, a test's
// record of calls).
class ScreenMirror {
 public:
  virtual ~ScreenMirror() = default;
  virtual void ClearScreen() = 0;
  virtual void MoveCursor(std::uint8_t column, std::uint8_t row) = 0;
  virtual void SetForeground(std::uint8_t colour) = 0;
  virtual void SetBackground(std::uint8_t colour) = 0;
  virtual void WriteText(std::string_view text, std::uint16_t width) = 0;
  virtual void NewLine() = 0;
};

class ScreenConsole : public Console {
 public:
  void ClearScreen() override;
  void MoveCursor(std::uint8_t column, std::uint8_t row) override;
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void WriteText(std::string_view text, std::uint16_t width = 0) override;
  void NewLine() override;
  void ToneOn(std::uint16_t hz) final;

  const TextScreen& screen() const { return screen_; }

 protected:
  // A tone above kHighestSilentToneHz.
  virtual void SoundTone(std::uint16_t hz) = 0;
  // After a text, a line end or a clear, before a break is looked for:
  // where the edition shows the screen at once (the terminal does; the
  // others show it before each wait).
  virtual void AfterOutput() {}
  // Whether a break was asked for since the last look; looking takes it.
  virtual bool TakeBreak() { return false; }
  // The edition's part of a break, before the screen says "^C": silence,
  // keys typed ahead dropped.
  virtual void StopForBreak() {}
  // Shows the screen as the model has it now: before every wait, and at a
  // break.
  virtual void Show() {}

  // Acts on a break, if one was asked for: the edition stops, the screen
  // gets "^C" and a line end and is shown, and BreakRequested leaves the
  // show. Every text, line end and clear looks; key reads call it too.
  void ServiceBreak();
  [[noreturn]] void ActOnBreak();

  void MirrorTo(ScreenMirror* mirror) { mirror_ = mirror; }

 private:
  TextScreen screen_;
  ScreenMirror* mirror_ = nullptr;
};

}  // namespace frostwhim

// The screen, keyboard, speaker and clock that the show runs on: the PC's
// text screen, keyboard and speaker as the show sees them. Each edition
// gives its own (most on the screen console of src/editions/base/), and
// the tests a recording one on a hand-stepped clock.
#pragma once

#include <cstdint>
#include <string_view>

namespace frostwhim {

class Console {
 public:
  virtual ~Console() = default;

  virtual void ClearScreen() = 0;
  // 1-based; a position outside the 80 x 25 screen (0 included) is ignored.
  virtual void MoveCursor(std::uint8_t column, std::uint8_t row) = 0;
  virtual void SetForeground(std::uint8_t colour) = 0;
  virtual void SetBackground(std::uint8_t colour) = 0;
  // Left-pads with blanks to `width`; on screen when the call returns.
  virtual void WriteText(std::string_view text, std::uint16_t width = 0) = 0;
  virtual void NewLine() = 0;
  // Reads one edited line with echo; gives its first character (13 for an
  // empty line, once one more line has been read and discarded).
  virtual std::uint8_t ReadAnswerChar() = 0;
  virtual void ToneOn(std::uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  virtual void Pause(std::uint16_t ms) = 0;
  // The show will ask for no tone from now on: the sound card may be let go
  // rather than kept busy with silence.
  virtual void ReleaseTones() = 0;
};

// Thrown out of a console operation when the user pressed Ctrl-C (the PC's
// Ctrl-Break): the console has already written "^C" and a line end. The
// program ends with exit code 255.
struct BreakRequested {};

}  // namespace frostwhim

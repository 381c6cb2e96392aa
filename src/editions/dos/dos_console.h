// The console on the PC itself, under DOS: every cell written straight into
// the colour text screen's memory at B800:0000 in the PC's own colours, a
// text's cells as one run; the BIOS cursor placed before every break check,
// wait and key read; the answer read through DOS, so that it can come from
// a file; tones on the timer's channel 2; pauses timed on channel 0.
// The break is DOS's own: DOS looks for Ctrl-Break or Ctrl-C whenever it is
// asked for a key or for the keyboard's state, and the console asks after
// every text, line end and clear, since writes to the screen's memory never
// pass through DOS; DOS then calls INT 23h, and the program ends there. A
// DOS that never acts on a Ctrl-C (DOSBox's) leaves it among the keys typed:
// the console looks for it there at the same moments, and ends the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dos_keys.h"
#include "dos/pit_clock.h"
#include "pc/console.h"
#include "pc/line_editor.h"
#include "pc/machine.h"
#include "pc/text_screen.h"

namespace frostwhim::dos {

class DosConsole final : public Console {
 public:
  // Takes the screen (80 x 25 colour text, switched to only from another
  // mode, and not cleared), the timer, the speaker (set up for the show's
  // first tone) and INT 23h.
  explicit DosConsole(std::uint16_t firstToneHz);
  // Gives the timer and INT 23h back and drops the keys typed during the
  // show; the screen stays as the show left it.
  ~DosConsole() override;
  DosConsole(const DosConsole&) = delete;
  DosConsole& operator=(const DosConsole&) = delete;

  void ClearScreen() override;
  void MoveCursor(std::uint8_t column, std::uint8_t row) override;
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void WriteText(std::string_view text, std::uint16_t width = 0) override;
  void NewLine() override;
  std::uint8_t ReadAnswerChar() override;
  void ToneOn(std::uint16_t hz) override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override {}

  // From INT 23h, or a Ctrl-C found among the keys: silence, the timer and
  // the vector given back, keys typed ahead dropped, "^C" and a line end at
  // the cursor, exit code 255.
  [[noreturn]] void EndForBreak();

 private:
  // The answer's keys, one DOS read each: from the keyboard through DOS's
  // own key read, which acts on a break; from a file byte by byte, which
  // also sees the file's end.
  class Keys : public KeySource {
   public:
    explicit Keys(DosConsole& console);
    Key NextKey() override;

   private:
    DosConsole& console_;
    bool fromKeyboard_;
    DosKeyDecoder decoder_;
  };

  void CheckBreak();
  void Show(std::string_view text, std::uint16_t width);
  void LineEnd();
  void PaintCells(int first, int count);
  void PaintScreen() { PaintCells(0, kScreenColumns * kScreenRows); }
  void PlaceCursor();
  void GiveBack();

  TextScreen screen_;
  PitClock clock_;
  Keys keys_;
  std::uint32_t savedBreakVector_ = 0;
  std::uint16_t placedCursor_ = 0xFFFF;  // where the BIOS's cursor was last put
};

}  // namespace frostwhim::dos

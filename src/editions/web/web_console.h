// The console in a web page: the screen model handed to the page as text
// cells and as the VGA's dots (drawn here, cell by changed cell), keys from
// the page's key events through the same decoder and line editor as the
// terminal's, tones through Web Audio, and Pause as an asynchronous wait that
// gives the page back while it waits.
#pragma once

#include <cstdint>

#include "pc/console.h"
#include "pc/text_screen.h"

namespace frostwhim {

class WebConsole : public Console {
 public:
  WebConsole();
  ~WebConsole() override;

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
  void ReleaseTones() override;

  // Hands the page what changed in the model since the last time.
  void Show();
  // Acts on a Ctrl-Break the page has noted.
  void AfterOutput();

 private:
  [[noreturn]] void ActOnBreak();
  // Copies the changed rows for the page, and draws the dots of the cells
  // that changed; gives the rows' mask (bit 0 for row 1), or -1 when
  // neither a cell nor the cursor changed.
  int TakeChanges();

  TextScreen screen_;
  std::uint64_t shownRevision_ = ~std::uint64_t{0};
  std::uint64_t shownRowRevisions_[kScreenRows];
  int shownColumn_ = 0;
  int shownRow_ = 0;
};

}  // namespace frostwhim

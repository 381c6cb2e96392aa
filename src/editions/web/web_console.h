// The console in a web page: the screen model handed to the page as text
// cells and as the VGA's pixels (drawn here, cell by changed cell), keys from
// the page's key events through the same decoder and line editor as the
// terminal's, tones through Web Audio, and Pause as an asynchronous wait that
// gives the page back while it waits.
#pragma once

#include <cstdint>

#include "base/screen_console.h"
#include "base/shown_screen.h"

namespace frostwhim {

class WebConsole : public ScreenConsole {
 public:
  WebConsole();
  ~WebConsole() override;

  std::uint8_t ReadAnswerChar() override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override;

 private:
  class PageKeys;

  // Hands the page what changed in the model since the last time. The page
  // is painted only when the program gives it back (a wait, a key read, the
  // end), so the model's changes are handed over there, all at once:
  // nothing can see the page in between, and a syllable costs one update
  // instead of one a character.
  void Show() override;
  void SoundTone(std::uint16_t hz) override;
  bool TakeBreak() override;
  void StopForBreak() override;
  // Copies the changed rows for the page, and draws the pixels of the cells
  // that changed (and says which those were); gives the rows' mask (bit 0
  // for row 1), or -1 when neither a cell nor the cursor changed.
  int TakeChanges();

  ShownScreen shown_;
};

}  // namespace frostwhim

#include "web/web_console.h"

#include <emscripten.h>

#include "base/key_queue.h"
#include "pc/cp437.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"
#include "pc/tone_synth.h"
#include "pc/vga.h"

// The page's side of the console lives in page.js as `frostwhimPage`; these
// are the console's calls into it (main.cpp has the program's own).
EM_JS(void, PageShow, (const std::uint32_t* cells, int changedRows, int column, int row), {
  frostwhimPage.show(HEAPU32, cells >> 2, changedRows, column, row);
});
// A pause begins: its time counts from here, so that handing the screen over
// (the dots of every changed cell drawn) comes out of it too.
EM_JS(void, PagePauseBegins, (), { frostwhimPage.pauseBegins(); });
// Starts a wait of `ms` and only then paints what changed, so that painting
// takes its time out of the wait rather than adding it to the song.
EM_ASYNC_JS(void, PagePauseShowing, (int ms, const std::uint32_t* cells, int changedRows, int column, int row), {
  await frostwhimPage.pause(ms, HEAPU32, cells >> 2, changedRows, column, row);
});
// The page sets this byte of the program's memory when the user asks for a
// Ctrl-Break, so that every text written can look at it for nothing.
EM_JS(void, PageWatchBreak, (volatile std::uint8_t* flag), { frostwhimPage.watchBreak(HEAPU8, flag); });
// The screen's dots (kVgaWidth x kVgaHeight palette indices), drawn here
// cell by cell as cells change; the page copies the changed rows to its canvas.
EM_JS(void, PageWatchDots, (const std::uint8_t* dots), { frostwhimPage.watchDots(HEAPU8, dots); });
EM_JS(void, PageDropKeys, (), { frostwhimPage.dropKeys(); });
// The answer has been read: the page lets an on-screen keyboard go.
EM_JS(void, PageAnswerRead, (), { frostwhimPage.answerRead(); });
// The next byte the user typed, -1 for "no more bytes come with this key"
// (so a lone Esc is taken at once), or -2 for a Ctrl-Break. Waits for one.
EM_ASYNC_JS(int, PageNextKeyByte, (), { return await frostwhimPage.nextKeyByte(); });
// `pcHz`: the pitch the PC's timer sounds for `hz`, which the page plays.
EM_JS(void, PageToneOn, (int hz, double pcHz), { frostwhimPage.toneOn(hz, pcHz); });
EM_JS(void, PageToneOff, (), { frostwhimPage.toneOff(); });
EM_JS(void, PageReleaseTones, (), { frostwhimPage.releaseTones(); });

namespace frostwhim {
namespace {

constexpr int kEndOfKey = -1;
constexpr int kBreak = -2;

volatile std::uint8_t gBreakAsked = 0;

// Each cell as the page paints it: the Unicode glyph in the low 16 bits, the
// foreground in the next 4, the background in the 4 after.
std::uint32_t gCells[kScreenRows * kScreenColumns];
// The dots those cells make, as the VGA drew them (the cursor apart: the page
// blinks it on a layer of its own).
std::uint8_t gDots[kVgaWidth * kVgaHeight];
// The cells the dots show; a glyph and colours no cell has at the start, so
// that the first handover draws every cell.
Cell gDrawn[kScreenRows * kScreenColumns];

}  // namespace

class WebConsole::PageKeys : public KeySource {
 public:
  explicit PageKeys(WebConsole& console) : console_(console) {}

  Key NextKey() override {
    for (;;) {
      if (!keys_.Empty()) return keys_.Pop();
      console_.Show();
      console_.ServiceBreak();
      const int byte = PageNextKeyByte();
      if (byte == kBreak) continue;  // ServiceBreak acts on it
      keys_.Push(byte == kEndOfKey ? decoder_.Flush() : decoder_.Feed(static_cast<std::uint8_t>(byte)));
    }
  }

 private:
  WebConsole& console_;
  KeyDecoder decoder_{true};  // the page hands over typed text as UTF-8
  KeyQueue keys_;
};

WebConsole::WebConsole() {
  gBreakAsked = 0;
  PageWatchBreak(&gBreakAsked);
  for (Cell& drawn : gDrawn) drawn = Cell{0, 0xFF, 0xFF};
  PageWatchDots(gDots);
}

WebConsole::~WebConsole() { Show(); }

void WebConsole::Show() {
  const int changedRows = TakeChanges();
  if (changedRows >= 0) PageShow(gCells, changedRows, shown_.CursorColumn(), shown_.CursorRow());
}

int WebConsole::TakeChanges() {
  const TextScreen& screen = this->screen();
  if (!shown_.Changed(screen)) return -1;
  int changedRows = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!shown_.RowChanged(screen, row)) continue;
    shown_.ShowRow(screen, row);
    changedRows |= 1 << (row - 1);
    std::uint32_t* out = &gCells[(row - 1) * kScreenColumns];
    Cell* drawn = &gDrawn[(row - 1) * kScreenColumns];
    std::uint8_t* dots = &gDots[(row - 1) * kVgaCellHeight * kVgaWidth];
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      out[column - 1] = static_cast<std::uint32_t>(kCp437ToUnicode[cell.glyph]) |
                        static_cast<std::uint32_t>(cell.foreground) << 16 |
                        static_cast<std::uint32_t>(cell.background) << 20;
      if (drawn[column - 1] == cell) continue;
      drawn[column - 1] = cell;
      RenderVgaCell(cell, false, dots + (column - 1) * kVgaCellWidth, kVgaWidth);
    }
  }
  shown_.ShowRevision(screen);
  shown_.ShowCursor(screen);
  return changedRows;
}

bool WebConsole::TakeBreak() {
  if (!gBreakAsked) return false;
  gBreakAsked = 0;
  return true;
}

void WebConsole::StopForBreak() {
  PageToneOff();
  PageDropKeys();  // keys typed ahead are dropped
}

std::uint8_t WebConsole::ReadAnswerChar() {
  PageKeys keys(*this);
  const std::uint8_t answer = ReadAnswerLine(*this, screen(), keys);
  PageAnswerRead();
  return answer;
}

void WebConsole::SoundTone(std::uint16_t hz) { PageToneOn(hz, PcTimerPitchHz(hz)); }

void WebConsole::ToneOff() { PageToneOff(); }

void WebConsole::ReleaseTones() { PageReleaseTones(); }

void WebConsole::Pause(std::uint16_t ms) {
  PagePauseBegins();
  const int changedRows = TakeChanges();
  PagePauseShowing(ms, gCells, changedRows, shown_.CursorColumn(), shown_.CursorRow());
}

}  // namespace frostwhim

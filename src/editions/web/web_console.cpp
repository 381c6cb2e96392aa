#include "web/web_console.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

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
// The program runs again after a pause: the pause's end is counted from
// here, its stack's return included.
EM_JS(void, PagePauseEnded, (), { frostwhimPage.pauseEnded(); });
// The page sets this byte of the program's memory when the user asks for a
// Ctrl-Break, so that every text written can look at it for nothing.
EM_JS(void, PageWatchBreak, (volatile std::uint8_t* flag), { frostwhimPage.watchBreak(HEAPU8, flag); });
// The screen's pixels (kVgaWidth x kVgaHeight, each four bytes R, G, B, A as
// a canvas takes them), drawn here cell by cell as cells change, and the
// cells last drawn (first row, last row, first column, last column; 0-based,
// the last row -1 for none): the page puts those straight from here into its
// canvas at each hand-over.
EM_JS(void, PageWatchPixels, (const std::uint32_t* pixels, const std::int32_t* repainted), {
  frostwhimPage.watchPixels(pixels, repainted);
});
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
// The pixels those cells make, as the VGA drew them (the cursor apart: the
// page blinks it on a layer of its own), in the palette's colours: the page
// hands them to its canvas as they are, with no copy of its own, which on a
// slow phone cost a full redraw several milliseconds before its frame.
std::uint32_t gPixels[kVgaWidth * kVgaHeight];
// The cells whose pixels the last hand-over drew, as one rectangle.
std::int32_t gRepainted[4];
// The palette as those words: R in the lowest byte, opaque.
constexpr std::array<std::uint32_t, kVgaPalette.size()> kPixelOf = [] {
  std::array<std::uint32_t, kVgaPalette.size()> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const VgaRgb& rgb = kVgaPalette[i];
    words[i] = 0xFF000000u | static_cast<std::uint32_t>(rgb.blue) << 16 | static_cast<std::uint32_t>(rgb.green) << 8 |
               static_cast<std::uint32_t>(rgb.red);
  }
  return words;
}();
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
  // The pixels start as the page's canvas does, all the blank screen's
  // ground, so that a row yet to be drawn shows it wherever it is put with
  // the rows around it; once only: a later run's console draws on what the
  // one before left in the canvas.
  static const bool kGroundLaid = [] {
    std::fill(std::begin(gPixels), std::end(gPixels), kPixelOf[Cell{}.background]);
    return true;
  }();
  static_cast<void>(kGroundLaid);
  PageWatchPixels(gPixels, gRepainted);
}

WebConsole::~WebConsole() { Show(); }

void WebConsole::Show() {
  const int changedRows = TakeChanges();
  if (changedRows >= 0) PageShow(gCells, changedRows, shown_.CursorColumn(), shown_.CursorRow());
}

int WebConsole::TakeChanges() {
  const TextScreen& screen = this->screen();
  gRepainted[0] = kScreenRows;
  gRepainted[1] = -1;
  gRepainted[2] = kScreenColumns;
  gRepainted[3] = -1;
  if (!shown_.Changed(screen)) return -1;
  int changedRows = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!shown_.RowChanged(screen, row)) continue;
    shown_.ShowRow(screen, row);
    changedRows |= 1 << (row - 1);
    std::uint32_t* out = &gCells[(row - 1) * kScreenColumns];
    Cell* drawn = &gDrawn[(row - 1) * kScreenColumns];
    std::uint32_t* pixels = &gPixels[(row - 1) * kVgaCellHeight * kVgaWidth];
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      out[column - 1] = static_cast<std::uint32_t>(kCp437ToUnicode[cell.glyph]) |
                        static_cast<std::uint32_t>(cell.foreground) << 16 |
                        static_cast<std::uint32_t>(cell.background) << 20;
      if (drawn[column - 1] == cell) continue;
      drawn[column - 1] = cell;
      std::uint8_t dots[kVgaCellWidth * kVgaCellHeight];
      RenderVgaCell(cell, false, dots, kVgaCellWidth);
      std::uint32_t* cellPixels = pixels + (column - 1) * kVgaCellWidth;
      for (int line = 0; line < kVgaCellHeight; ++line) {
        for (int x = 0; x < kVgaCellWidth; ++x) cellPixels[line * kVgaWidth + x] = kPixelOf[dots[line * kVgaCellWidth + x]];
      }
      gRepainted[0] = std::min(gRepainted[0], row - 1);
      gRepainted[1] = row - 1;
      gRepainted[2] = std::min(gRepainted[2], column - 1);
      gRepainted[3] = std::max(gRepainted[3], column - 1);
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
  PagePauseEnded();
}

}  // namespace frostwhim

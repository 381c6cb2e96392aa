// Frostwhim in a web page: the show, then, each time the page asks for it,
// the show again from the start.
#include <emscripten.h>

#include <cstdint>

#include "base/run_show.h"
#include "pc/cp437.h"
#include "pc/text_screen.h"
#include "pc/vga.h"
#include "web/card_page.h"
#include "web/web_console.h"

// The page holds nothing of the PC's screen of its own: before the first run
// the program tells it the VGA's colours (red, green, blue bytes), its cells
// and the shape of a dot, its cursor, and the blank cell (its glyph in
// Unicode) that fills the screen before anything is written.
EM_JS(void, PageDescribeScreen,
      (const std::uint8_t* palette, int colours, int columns, int rows, int cellWidth, int cellHeight,
       int dotAspectWidth, int dotAspectHeight, int cursorFirstLine, int cursorLastLine, double cursorBlinkPeriodMs,
       int blankGlyph, int blankForeground, int blankBackground),
      {
        const rgb = [];
        for (let i = 0; i < colours; ++i) rgb.push(Array.from(HEAPU8.subarray(palette + 3 * i, palette + 3 * i + 3)));
        frostwhimPage.describeScreen({
          palette: rgb, columns, rows, cellWidth, cellHeight, dotAspectWidth, dotAspectHeight,
          cursorFirstLine, cursorLastLine, cursorBlinkPeriodMs,
          blank: { glyph: blankGlyph, foreground: blankForeground, background: blankBackground }
        });
      });

EM_JS(void, PageShowEnded, (int exitCode), { frostwhimPage.ended(exitCode); });
EM_ASYNC_JS(void, PageWaitForAgain, (), { await frostwhimPage.waitForAgain(); });

int main() {
  using namespace frostwhim;
  static_assert(sizeof(VgaRgb) == 3, "the page reads the palette as three bytes a colour");
  constexpr Cell kBlank{};
  PageDescribeScreen(reinterpret_cast<const std::uint8_t*>(kVgaPalette.data()), static_cast<int>(kVgaPalette.size()),
                     kScreenColumns, kScreenRows, kVgaCellWidth, kVgaCellHeight, kVgaDotAspectWidth,
                     kVgaDotAspectHeight, kVgaCursorFirstLine, kVgaCursorLastLine, kVgaCursorBlinkPeriodMs,
                     kCp437ToUnicode[kBlank.glyph], kBlank.foreground, kBlank.background);
  if (PageMakesCards()) DrawCardsAsTyped();
  // The sender's card, read once: it comes before the first run only.
  CardWords card = CardFromPage();
  for (;;) {
    int exitCode = 0;
    {
      // Each run is a fresh show on a fresh console.
      WebConsole console;
      exitCode = RunShowAfterCard(console, card, HoldCardOnPage);
      card = {};
    }
    PageShowEnded(exitCode);
    PageWaitForAgain();
  }
}

// Random operations on the screen model keep the cursor on the screen and
// the colours in range; bounds-checked containers catch any write outside
// the grid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frostwhim;
  TextScreen screen;
  std::size_t at = 0;
  // Past the end of the input this gives 0, so an operation cut short still gets its arguments and
  // the loop can end.
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    switch (next() % 6) {
      case 0: screen.ClearScreen(); break;
      case 1: screen.MoveCursor(next(), next()); break;
      case 2: screen.SetForeground(next()); break;
      case 3: screen.SetBackground(next()); break;
      case 4: {
        const int width = next() | (next() << 8);
        const std::size_t length = std::min<std::size_t>(next(), size - at);
        // The remainder keeps widths within 0 to 299, so they fall on both sides of the screen's
        // own width.
        screen.WriteText(std::string_view(reinterpret_cast<const char*>(data) + at, length), width % 300);
        at += length;
        break;
      }
      case 5: screen.NewLine(); break;
    }
    // Checked after every operation, so an abort points at the one that broke the rule.
    if (screen.CursorColumn() < 1 || screen.CursorColumn() > kScreenColumns) std::abort();
    if (screen.CursorRow() < 1 || screen.CursorRow() > kScreenRows) std::abort();
    if (screen.Foreground() > 15 || screen.Background() > 7) std::abort();
  }
  // The checks in the loop see only the current colours; this pass looks at those stored in the
  // cells.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (cell.foreground > 15 || cell.background > 7) std::abort();
    }
  }
  return 0;
}

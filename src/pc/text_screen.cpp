/*
 * Writes glyphs at a 1-based cursor in the current colours, wrapping and scrolling as it goes.
 * Text goes through Put, which stamps the row it changes; scrolling and clearing stamp every row.
 * Moving the cursor stamps none.
 */
#include "pc/text_screen.h"

#include <algorithm>

namespace frostwhim {

TextScreen::TextScreen() = default;

void TextScreen::ClearScreen() {
  for (auto& line : cells_) line.fill(Cell{' ', foreground_, background_});
  column_ = 1;
  row_ = 1;
  TouchAll();
}

void TextScreen::TouchAll() {
  for (int row = 1; row <= kScreenRows; ++row) Touch(row);
}

void TextScreen::MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
}

void TextScreen::WriteText(std::string_view text, int width) {
  // Blanks go on the left: "7" at width 3 gets two; longer text is written whole.
  for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) Put(' ');
  for (char glyph : text) Put(glyph);
}

void TextScreen::NewLine() {
  column_ = 1;
  AdvanceRow();
}

void TextScreen::Put(char glyph) {
  cells_[row_ - 1][column_ - 1] = Cell{static_cast<std::uint8_t>(glyph), foreground_, background_};
  Touch(row_);
  if (++column_ > kScreenColumns) NewLine();
}

void TextScreen::AdvanceRow() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // Rows 2 to 25 move up one; the cursor stays in row 25.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(Cell{' ', foreground_, background_});
  TouchAll();
}

}  // namespace frostwhim

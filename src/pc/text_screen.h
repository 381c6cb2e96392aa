// The 80 x 25 colour text screen: the truth of what is shown. Pure; the
// terminal view only mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace frostwhim {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t glyph = ' ';  // code page 437 byte
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  TextScreen();

  void ClearScreen();
  void MoveCursor(int column, int row);
  void SetForeground(int colour) { foreground_ = static_cast<std::uint8_t>(colour & 0x0F); }
  void SetBackground(int colour) { background_ = static_cast<std::uint8_t>(colour & 0x07); }
  void WriteText(std::string_view text, int width = 0);
  void NewLine();

  // 1-based, as the show counts.
  const Cell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  // Grows on every change of a cell, so a view can tell cheaply that nothing
  // needs painting; RowRevision tells which rows do.
  std::uint64_t Revision() const { return revision_; }
  std::uint64_t RowRevision(int row) const { return rowRevisions_[row - 1]; }

 private:
  void Put(char glyph);
  void AdvanceRow();
  void Touch(int row) { rowRevisions_[row - 1] = ++revision_; }
  void TouchAll();

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  std::uint64_t revision_ = 0;
  std::array<std::uint64_t, kScreenRows> rowRevisions_{};
};

}  // namespace frostwhim

// What a view last showed of a TextScreen: each row by the revision it had,
// and the cursor. Every edition that repaints only what changed keeps one.
#pragma once

#include <array>
#include <cstdint>

#include "pc/text_screen.h"

namespace frostwhim {

class ShownScreen {
 public:
  ShownScreen() { Forget(); }

  // Nothing is shown: every row, and the cursor, count as changed.
  void Forget() {
    shownRevision_ = kNever;
    rowRevisions_.fill(kNever);
    column_ = 0;
    row_ = 0;
  }
  // A cell or the cursor differs from what was shown.
  bool Changed(const TextScreen& screen) const { return CellsChanged(screen) || CursorMoved(screen); }
  bool CellsChanged(const TextScreen& screen) const { return screen.Revision() != shownRevision_; }
  bool RowChanged(const TextScreen& screen, int row) const {
    return screen.RowRevision(row) != rowRevisions_[row - 1];
  }
  bool CursorMoved(const TextScreen& screen) const {
    return screen.CursorColumn() != column_ || screen.CursorRow() != row_;
  }

  void ShowRow(const TextScreen& screen, int row) { rowRevisions_[row - 1] = screen.RowRevision(row); }
  void ShowCursor(const TextScreen& screen) {
    column_ = screen.CursorColumn();
    row_ = screen.CursorRow();
  }
  // Every row and the cursor as they stand now.
  void ShowAll(const TextScreen& screen) {
    for (int row = 1; row <= kScreenRows; ++row) ShowRow(screen, row);
    shownRevision_ = screen.Revision();
    ShowCursor(screen);
  }
  // After the changed rows were shown one by one: the screen's revision too.
  void ShowRevision(const TextScreen& screen) { shownRevision_ = screen.Revision(); }

  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  std::uint64_t shownRevision_;
  std::array<std::uint64_t, kScreenRows> rowRevisions_;
  int column_;
  int row_;
};

}  // namespace frostwhim

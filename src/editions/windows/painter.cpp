// The screen on its way to the console: the show's thread hands the screen
// as it stands to the console's thread, which paints the rows that changed
// and the cursor into the show's buffer.
#include <algorithm>
#include <mutex>

#include "windows/console_cells.h"
#include "windows/windows_console.h"

namespace frostwhim {

void WindowsConsole::Show() { HandScreen(false); }

void WindowsConsole::HandScreen(bool wait) {
  if (!consoleThread_.joinable()) return;
  std::unique_lock<std::mutex> lock(frameLock_);
  if (handed_.Changed(screen())) {
    frame_ = screen();
    ++framesAsked_;
    handed_.ShowAll(screen());
    SetEvent(paintAsked_);
  }
  if (wait) framePainted_.wait(lock, [this] { return framesPainted_ == framesAsked_ || consoleThreadGone_; });
}

void WindowsConsole::Paint() {
  TextScreen frame;
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    frame = frame_;
    number = framesAsked_;
  }
  {
    std::lock_guard<std::timed_mutex> lock(lock_);
    if (!restored_ && show_ != INVALID_HANDLE_VALUE) {
      PaintRows(frame);
      PaintCursor(frame);
    }
  }
  std::lock_guard<std::mutex> lock(frameLock_);
  framesPainted_ = number;
  framePainted_.notify_all();
}

void WindowsConsole::PaintRows(const TextScreen& frame) {
  CHAR_INFO cells[kScreenRows][kScreenColumns];
  for (int row = 1; row <= shownRows_;) {
    if (!painted_.RowChanged(frame, row)) {
      ++row;
      continue;
    }
    // A run of changed rows goes in one call.
    const int first = row;
    for (; row <= shownRows_ && painted_.RowChanged(frame, row); ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = frame.At(column, row);
        cells[row - 1][column - 1].Char.UnicodeChar = static_cast<WCHAR>(CharacterOf(cell));
        cells[row - 1][column - 1].Attributes = AttributeOf(cell);
      }
      painted_.ShowRow(frame, row);
    }
    SMALL_RECT region{0, static_cast<SHORT>(first - 1), kScreenColumns - 1, static_cast<SHORT>(row - 2)};
    WriteConsoleOutputW(show_, &cells[first - 1][0], COORD{kScreenColumns, static_cast<SHORT>(row - first)},
                        COORD{0, 0}, &region);
  }
}

void WindowsConsole::PaintCursor(const TextScreen& frame) {
  if (!painted_.CursorMoved(frame)) return;
  painted_.ShowCursor(frame);
  // Within the buffer, which may be smaller than the screen.
  SetConsoleCursorPosition(show_, COORD{static_cast<SHORT>(std::min<int>(painted_.CursorColumn(), shownColumns_) - 1),
                                        static_cast<SHORT>(std::min<int>(painted_.CursorRow(), shownRows_) - 1)});
}

}  // namespace frostwhim

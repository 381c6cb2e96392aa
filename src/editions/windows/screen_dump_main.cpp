// The test build of the Windows edition: the same program, which also writes
// the console's own screen buffer, read back with ReadConsoleOutputW, after
// every Pause and at the end, to the file named by FROSTWHIM_SCREEN_DUMP.
// The tests judge the colours from it, cell for cell: a console that draws
// itself on a terminal translates some colours on the way.
//
// Each record is a line "<moment> <column> <row>" (the cursor) followed, for
// "pause" and "end", by 25 lines of 80 cells, each four hex digits of the
// UTF-16 character and two of the attribute byte: the format of
// `virtual_show --screens`.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "windows/windows_console.h"

namespace {

void Record(std::FILE* out, const char* moment, HANDLE buffer, bool withCells) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  const bool have = GetConsoleScreenBufferInfoEx(buffer, &info) != 0;
  std::fprintf(out, "%s %d %d\n", moment, have ? info.dwCursorPosition.X + 1 : 0,
               have ? info.dwCursorPosition.Y + 1 : 0);
  if (withCells) {
    static CHAR_INFO cells[25][80];
    SMALL_RECT region{0, 0, 79, 24};
    if (!ReadConsoleOutputW(buffer, &cells[0][0], COORD{80, 25}, COORD{0, 0}, &region)) {
      std::memset(cells, 0, sizeof cells);
    }
    for (const auto& row : cells) {
      for (const CHAR_INFO& cell : row) {
        std::fprintf(out, "%04X%02X", static_cast<unsigned>(cell.Char.UnicodeChar), cell.Attributes & 0xFF);
      }
      std::fputc('\n', out);
    }
  }
  std::fflush(out);
}

}  // namespace

int main() {
  using namespace frostwhim;
  WindowsConsole console;
  std::FILE* dump = nullptr;
  if (const char* path = std::getenv("FROSTWHIM_SCREEN_DUMP")) dump = std::fopen(path, "w");
  if (dump != nullptr) {
    console.Observe([dump](const char* moment, HANDLE show, HANDLE user) {
      const bool ofTheShow = std::strcmp(moment, "pause") == 0 || std::strcmp(moment, "end") == 0;
      Record(dump, moment, ofTheShow ? show : user, ofTheShow);
    });
  }
  const int exitCode = RunShowOn(console);
  if (dump != nullptr) std::fclose(dump);
  return exitCode;
}

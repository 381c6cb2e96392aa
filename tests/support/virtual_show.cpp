// The whole show on the recording console, with no terminal, sound card or
// clock: for memory checkers, and as the nominal schedule the benchmark and
// the sound test hold the real show against.
//   virtual_show [ANSWER]             a summary line
//   virtual_show --timeline [ANSWER]  every call: "<ms>\t<call>"
//   virtual_show --screens [ANSWER]   the screen at every Pause: a line
//       "pause <column> <row>" (the cursor), then 25 lines of 80 cells, each
//       four hex digits of the glyph's Unicode twin and two of the PC
//       attribute byte (foreground | background << 4)
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "support/recording_console.h"
#include "sequence/program.h"

int main(int argc, char** argv) {
  const bool timeline = argc > 1 && std::strcmp(argv[1], "--timeline") == 0;
  const bool screens = argc > 1 && std::strcmp(argv[1], "--screens") == 0;
  const int answerAt = timeline || screens ? 2 : 1;
  frostwhim::RecordingConsole console(argc > answerAt ? argv[answerAt] : "y\r");
  console.KeepScreensAtPauses(screens);
  const int code = frostwhim::RunProgram(console);
  if (screens) {
    for (const frostwhim::TextScreen& screen : console.screensAtPauses()) {
      std::printf("pause %d %d\n", screen.CursorColumn(), screen.CursorRow());
      for (int row = 1; row <= frostwhim::kScreenRows; ++row) {
        for (int column = 1; column <= frostwhim::kScreenColumns; ++column) {
          const frostwhim::Cell& cell = screen.At(column, row);
          std::printf("%04X%02X", static_cast<unsigned>(frostwhim::kCp437ToUnicode[cell.glyph]),
                      cell.foreground | cell.background << 4);
        }
        std::printf("\n");
      }
    }
  } else if (timeline) {
    for (const auto& call : console.calls()) {
      std::printf("%llu\t%s\n", static_cast<unsigned long long>(call.atMs), Describe(call).c_str());
    }
  } else {
    std::printf("%zu calls, %llu ms of waits, exit code %d\n", console.calls().size(),
                static_cast<unsigned long long>(console.nowMs()), code);
  }
  return code;
}

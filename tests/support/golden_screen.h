// The golden files (tests/golden): what the program must show, held against
// what it shows. Screens are readable text fixtures: the characters as they
// look, then the foreground of each visible character and the background of
// every cell as hex digits. With FROSTWHIM_WRITE_GOLDENS=1 in the
// environment (`make goldens`), the tests that hold an output to a golden
// file (each has "Golden" in its name) write the output there instead.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pc/text_screen.h"

namespace frostwhim::testing {

struct ScreenLayers {
  std::array<std::string, kScreenRows> characters;  // UTF-8, 80 glyphs each
  std::array<std::string, kScreenRows> foreground;  // '.' on blanks
  std::array<std::string, kScreenRows> background;
};

ScreenLayers LayersOf(const TextScreen& screen);
// False when the fixture file is missing.
bool LoadLayers(const std::string& name, ScreenLayers& layers);
std::string FormatLayers(const std::string& title, const ScreenLayers& layers);
// The rows where two sets of layers differ, for a readable failure.
std::string DescribeDifferences(const ScreenLayers& expected, const ScreenLayers& actual);
std::string GoldenPath(const std::string& name);
// A row's glyphs as bytes, without trailing blanks.
std::string RowText(const TextScreen& screen, int row);

// With FROSTWHIM_WRITE_GOLDENS=1, `actual` is first written to the golden
// file `name`. Gives the golden file as it then stands, empty where it is
// missing.
std::string GoldenFile(const std::string& name, const std::string& actual);
// What differs between the screen and the golden screen `name` (written
// there first as GoldenFile does), "" where nothing does.
std::string DifferencesFromGolden(const TextScreen& screen, const std::string& name);
// The golden file `name` as it stands; empty where it is missing.
std::string ReadGolden(const std::string& name);

// What the show says around the song, as the goldens hold it, in UTF-8: the
// title's rows above the prompt (title_screen.txt, without trailing blanks),
// the prompt as it is written (the first text of show_timeline.txt after
// the title's pause), the cell where the answer starts (the row on which
// prompt_screen.txt differs from the title, the column after the prompt),
// and the credit with the width of its field. A test takes them from here,
// so that a new title is one change of the program and `make goldens`.
struct ShowWords {
  std::vector<std::string> titleRows;
  std::string prompt;
  int answerColumn = 0;
  int promptRow = 0;
  std::string credit;
  int creditField = 0;
};
// Throws, failing the test, where the goldens do not say them.
const ShowWords& GoldenWords();
// A text of the goldens (UTF-8) as the program writes it, in code page 437.
std::string Cp437Of(std::string_view utf8);

}  // namespace frostwhim::testing

// Screens held against readable text fixtures: the characters as they look,
// then the foreground of each visible character and the background of every
// cell as hex digits. A missing fixture is written as a .candidate file to
// look over and rename.
#pragma once

#include <array>
#include <string>

#include "pc/text_screen.h"

namespace frostwhim::testing {

struct ScreenLayers {
  std::array<std::string, kScreenRows> characters;  // UTF-8, 80 glyphs each
  std::array<std::string, kScreenRows> foreground;  // '.' on blanks
  std::array<std::string, kScreenRows> background;
};

ScreenLayers LayersOf(const TextScreen& screen);
// Empty when the fixture file is missing (a candidate is then written).
bool LoadLayers(const std::string& name, ScreenLayers& layers);
std::string FormatLayers(const std::string& title, const ScreenLayers& layers);
// The rows where two sets of layers differ, for a readable failure.
std::string DescribeDifferences(const ScreenLayers& expected, const ScreenLayers& actual);
std::string GoldenPath(const std::string& name);
// How a screen differs from its golden screen, empty when it does not; a
// missing fixture is said so, and written as a candidate.
std::string DifferencesFromGolden(const TextScreen& screen, const std::string& name);
// A row's glyphs as bytes, without trailing blanks.
std::string RowText(const TextScreen& screen, int row);

}  // namespace frostwhim::testing

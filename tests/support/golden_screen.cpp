#include "support/golden_screen.h"

#include <fstream>
#include <sstream>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace frostwhim::testing {
namespace {


char Hex(int value) { return "0123456789abcdef"[value & 0x0F]; }

}  // namespace

std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(screen.At(column, row).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string GoldenPath(const std::string& name) { return std::string(FROSTWHIM_GOLDEN_DIR) + "/" + name; }

std::string DifferencesFromGolden(const TextScreen& screen, const std::string& name) {
  ScreenLayers expected;
  const ScreenLayers actual = LayersOf(screen);
  if (!LoadLayers(name, expected)) {
    std::ofstream(GoldenPath(name + ".candidate")) << FormatLayers(name, actual);
    return "no golden screen " + name + " yet; wrote a candidate";
  }
  return DescribeDifferences(expected, actual);
}

ScreenLayers LayersOf(const TextScreen& screen) {
  ScreenLayers layers;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      AppendUtf8(layers.characters[row - 1], kCp437ToUnicode[cell.glyph]);
      layers.foreground[row - 1] += cell.glyph == ' ' ? '.' : Hex(cell.foreground);
      layers.background[row - 1] += Hex(cell.background);
    }
  }
  return layers;
}

std::string FormatLayers(const std::string& title, const ScreenLayers& layers) {
  std::ostringstream out;
  out << "# " << title << "\n";
  const char* names[] = {"characters", "foreground", "background"};
  const std::array<std::string, kScreenRows>* parts[] = {&layers.characters, &layers.foreground,
                                                         &layers.background};
  for (int i = 0; i < 3; ++i) {
    out << names[i] << "\n";
    for (const std::string& row : *parts[i]) out << "|" << row << "|\n";
  }
  return out.str();
}

bool LoadLayers(const std::string& name, ScreenLayers& layers) {
  std::ifstream in(GoldenPath(name));
  if (!in) return false;
  std::array<std::string, kScreenRows>* part = nullptr;
  int row = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "characters" || line == "foreground" || line == "background") {
      part = line == "characters" ? &layers.characters
             : line == "foreground" ? &layers.foreground
                                    : &layers.background;
      row = 0;
      continue;
    }
    if (part != nullptr && row < kScreenRows && line.size() >= 2) {
      (*part)[row++] = line.substr(1, line.size() - 2);
    }
  }
  return true;
}

std::string DescribeDifferences(const ScreenLayers& expected, const ScreenLayers& actual) {
  std::ostringstream out;
  const char* names[] = {"characters", "foreground", "background"};
  const std::array<std::string, kScreenRows>* want[] = {&expected.characters, &expected.foreground,
                                                        &expected.background};
  const std::array<std::string, kScreenRows>* got[] = {&actual.characters, &actual.foreground,
                                                       &actual.background};
  for (int i = 0; i < 3; ++i) {
    for (int row = 0; row < kScreenRows; ++row) {
      if ((*want[i])[row] == (*got[i])[row]) continue;
      out << names[i] << " row " << row + 1 << "\n  want |" << (*want[i])[row] << "|\n   got |"
          << (*got[i])[row] << "|\n";
    }
  }
  return out.str();
}

}  // namespace frostwhim::testing

#include "support/golden_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace frostwhim::testing {
namespace {

// Only the low four bits count, so the result is one digit whatever the value: 12 gives c.
char Hex(int value) { return "0123456789abcdef"[value & 0x0F]; }

bool WritingGoldens() {
  const char* asked = std::getenv("FROSTWHIM_WRITE_GOLDENS");
  return asked != nullptr && std::strcmp(asked, "1") == 0;
}

// A golden screen's characters, a row a string without its trailing blanks.
std::vector<std::string> CharacterRows(const std::string& name) {
  ScreenLayers layers;
  if (!LoadLayers(name, layers)) throw std::runtime_error("no golden screen " + name + " (make goldens writes it)");
  std::vector<std::string> rows;
  for (std::string row : layers.characters) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

ShowWords ReadShowWords() {
  ShowWords words;
  std::istringstream timeline(ReadGolden("show_timeline.txt"));
  const std::regex text(R"re(text "(.*)")re"), fielded(R"re(text (\d+) "(.*)")re");
  bool paused = false;
  std::smatch m;
  for (std::string call; std::getline(timeline, call);) {
    if (call.starts_with("pause") && !paused) {
      paused = true;
      if (std::getline(timeline, call) && std::regex_match(call, m, text)) words.prompt = m[1];
    }
    if (std::regex_match(call, m, fielded)) {
      words.creditField = std::stoi(m[1]);
      words.credit = m[2];
    }
  }
  if (words.prompt.empty() || words.credit.empty()) {
    throw std::runtime_error("show_timeline.txt has no prompt after the title's pause, or no credit in a field");
  }
  const std::vector<std::string> title = CharacterRows("title_screen.txt");
  const std::vector<std::string> asked = CharacterRows("prompt_screen.txt");
  std::string shown = words.prompt;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  for (std::size_t row = 0; row < title.size(); ++row) {
    if (asked[row] == title[row]) continue;
    if (asked[row] != shown) throw std::runtime_error("prompt_screen.txt's prompt is not " + words.prompt);
    words.titleRows.assign(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(row));
    words.promptRow = static_cast<int>(row) + 1;
    std::size_t glyphs = 0;
    for (std::size_t at = 0; at < words.prompt.size();) glyphs += DecodeUtf8(words.prompt, at) >= 0 ? 1 : 0;
    words.answerColumn = static_cast<int>(glyphs) + 1;
    return words;
  }
  throw std::runtime_error("prompt_screen.txt holds no prompt below the title");
}

}  // namespace

// The bytes stay in code page 437, not UTF-8, and a row of blanks gives an empty string.
std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(screen.At(column, row).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string GoldenPath(const std::string& name) { return std::string(FROSTWHIM_GOLDEN_DIR) + "/" + name; }

std::string ReadGolden(const std::string& name) {
  std::ifstream in(GoldenPath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string GoldenFile(const std::string& name, const std::string& actual) {
  if (WritingGoldens() && ReadGolden(name) != actual) {
    std::ofstream(GoldenPath(name), std::ios::binary) << actual;
    std::printf("wrote %s\n", GoldenPath(name).c_str());
  }
  return ReadGolden(name);
}

std::string DifferencesFromGolden(const TextScreen& screen, const std::string& name) {
  const ScreenLayers actual = LayersOf(screen);
  // A golden screen written anew keeps the line that says what it shows.
  std::string title = name;
  const std::string before = ReadGolden(name);
  if (before.starts_with("# ")) title = before.substr(2, before.find('\n') - 2);
  GoldenFile(name, FormatLayers(title, actual));
  ScreenLayers expected;
  if (!LoadLayers(name, expected)) return "no golden screen " + name + " (make goldens writes it)";
  return DescribeDifferences(expected, actual);
}

const ShowWords& GoldenWords() {
  static const ShowWords words = ReadShowWords();
  return words;
}

std::string Cp437Of(std::string_view utf8) {
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size();) {
    const long codePoint = DecodeUtf8(utf8, at);
    const int byte = codePoint < 0 ? -1 : Cp437FromUnicode(static_cast<char32_t>(codePoint));
    bytes += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return bytes;
}

ScreenLayers LayersOf(const TextScreen& screen) {
  ScreenLayers layers;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      // A glyph may take several bytes here, so a row's length in bytes is not its width in
      // columns.
      AppendUtf8(layers.characters[row - 1], kCp437ToUnicode[cell.glyph]);
      // A space shows no foreground, so its colour is masked and can't cause a mismatch; its
      // background still counts.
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
    // A row that begins with # or is empty isn't lost here, because its line starts with a bar.
    if (line.empty() || line[0] == '#') continue;
    if (line == "characters" || line == "foreground" || line == "background") {
      part = line == "characters" ? &layers.characters
             : line == "foreground" ? &layers.foreground
                                    : &layers.background;
      row = 0;
      continue;
    }
    // Rows before the first section name or beyond the screen's height are dropped. The cut
    // removes both bars: "|ab|" has four characters, and two are kept from position 1.
    if (part != nullptr && row < kScreenRows && line.size() >= 2) {
      (*part)[row++] = line.substr(1, line.size() - 2);
    }
  }
  return true;
}

// Equal layers give an empty string.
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

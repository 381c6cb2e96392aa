/*
 * Fits a progress line to a width by trying layouts from the roomiest to the tightest and
 * returning the first that fits. The percentage and time are formatted first; the name and bar
 * share what is left. Widths are counted in UTF-8 characters, not bytes.
 */
#include "video/progress_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace frostwhim {
namespace {

constexpr int kLongestBar = 30;
constexpr int kShortestBar = 10;
// "..." and enough of the name's end to tell it.
constexpr int kShortestName = 12;

bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// The last `columns` characters of `text`, behind "...".
std::string EndOf(const std::string& text, int columns) {
  // Walks back and stops only on a character's first byte, so no UTF-8 sequence is cut; 12 columns
  // keep 9 characters.
  std::size_t from = text.size();
  for (int kept = 0; from > 0 && kept < columns - 3;) {
    --from;
    if (StartsCharacter(static_cast<unsigned char>(text[from]))) ++kept;
  }
  return "..." + text.substr(from);
}

std::string Bar(int percent, int width) {
  // Rounds down, so the bar fills only at 100: 99 at width 30 gives 29.
  const int filled = percent * width / 100;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

}  // namespace

int TextColumns(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [](char c) { return StartsCharacter(static_cast<unsigned char>(c)); }));
}

std::string Printable(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    // Without the cast, UTF-8 bytes from 128 up would be negative where char is signed, and be
    // replaced.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

std::string ProgressLine(const std::string& name, int percent, int secondsLeft, int columns) {
  percent = std::clamp(percent, 0, 100);
  char tail[32];
  if (secondsLeft < 0) {
    std::snprintf(tail, sizeof tail, " %3d%% --:-- left", percent);
  } else {
    std::snprintf(tail, sizeof tail, " %3d%% %d:%02d left", percent, secondsLeft / 60, secondsLeft % 60);
  }
  const std::string shown = Printable(name);
  const int room = columns - 1;
  for (const char* head : {"frostwhim-video: making ", "making "}) {
    const int around = TextColumns(head) + 1 + TextColumns(tail);  // the space before the bar
    const int barRoom = room - around - TextColumns(shown) - 2;   // the bar's brackets
    if (barRoom >= kShortestBar) {
      return head + shown + " " + Bar(percent, std::min(barRoom, kLongestBar)) + tail;
    }
    // Reached only when the name is wider than nameRoom, so EndOf really shortens it: 80 columns
    // and a 14-column tail leave it 28.
    const int nameRoom = room - around - kShortestBar - 2;
    if (nameRoom >= kShortestName) return head + EndOf(shown, nameRoom) + " " + Bar(percent, kShortestBar) + tail;
  }
  // The bar and the figures without the name; then the figures alone, as
  // far as they go.
  const int barRoom = room - TextColumns(tail) - 2;
  if (barRoom >= kShortestBar) return Bar(percent, std::min(barRoom, kLongestBar)) + tail;
  std::string figures = tail;
  figures.erase(0, figures.find_first_not_of(' '));
  // Zero columns make room -1, which unclamped would turn into a huge size.
  if (TextColumns(figures) > room) figures.resize(static_cast<std::size_t>(std::max(room, 0)));
  return figures;
}

}  // namespace frostwhim

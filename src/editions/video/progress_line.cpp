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

// The character that starts at `at` of valid UTF-8 (as Printable leaves it).
char32_t CharacterAt(const std::string& text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  return c;
}

int ColumnsOf(char32_t c) { return c >= 0x1100 ? 2 : 1; }

// The longest end of `text` that takes at most `columns` columns behind "...".
std::string EndOf(const std::string& text, int columns) {
  std::size_t from = text.size();
  for (int kept = 0; from > 0;) {
    std::size_t start = from - 1;
    while (start > 0 && !StartsCharacter(static_cast<unsigned char>(text[start]))) --start;
    std::size_t length = 0;
    const int wide = ColumnsOf(CharacterAt(text, start, length));
    if (kept + wide > columns - 3) break;
    kept += wide;
    from = start;
  }
  return "..." + text.substr(from);
}

// How long the UTF-8 sequence at `at` is, if it is one: not cut short, not
// overlong, no surrogate, at most U+10FFFF. 0 if not.
std::size_t SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  std::size_t ignored = 0;
  const char32_t c = CharacterAt(text, at, ignored);
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

std::string Bar(int percent, int width) {
  // Rounds down, so the bar fills only at 100: 99 at width 30 gives 29.
  const int filled = percent * width / 100;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

}  // namespace

int TextColumns(const std::string& text) {
  int columns = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) columns += ColumnsOf(CharacterAt(text, at, length));
  return columns;
}

std::string Printable(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char byte = static_cast<unsigned char>(name[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += name[at++];
      continue;
    }
    const std::size_t length = byte < 0x80 ? 0 : SequenceAt(name, at);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0;
    if (length == 0 || control) {
      out += '?';
      at += length == 0 ? 1 : length;
    } else {
      out.append(name, at, length);
      at += length;
    }
  }
  return out;
}

std::string ProgressRedraw(const std::string& line) {
  return line.empty() ? kProgressClear : "\r" + line + "\033[J\r";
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

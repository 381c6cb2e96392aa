/*
 * Echoes typed keys, lets the line be edited and reduces it to its first byte. Each character is
 * kept with the cursor position it was echoed at, so erasing needs no arithmetic over row ends.
 * The echo must reach the same screen the positions are read from, or the wrong cells are blanked.
 */
#include "pc/line_editor.h"

#include <array>

namespace frostwhim {
namespace {

struct Line {
  struct Place {
    std::uint8_t column;
    std::uint8_t row;
  };
  std::array<std::uint8_t, kLongestAnswer> glyphs{};
  std::array<Place, kLongestAnswer> places{};
  int length = 0;
};

void EraseLast(Console& echo, Line& line) {
  const Line::Place at = line.places[--line.length];
  echo.MoveCursor(at.column, at.row);
  echo.WriteText(" ");
  echo.MoveCursor(at.column, at.row);
}

void ReadLine(Console& echo, const TextScreen& screen, KeySource& keys, Line& line) {
  for (;;) {
    const Key key = keys.NextKey();
    switch (key.kind) {
      case KeyKind::Character:
        // A full line drops the key without echo and keeps reading.
        if (line.length == kLongestAnswer) break;
        // Read before the echo moves the cursor: a glyph put in column 80 leaves it in column 1 of
        // the next row.
        line.places[line.length] = {static_cast<std::uint8_t>(screen.CursorColumn()),
                                    static_cast<std::uint8_t>(screen.CursorRow())};
        line.glyphs[line.length++] = key.glyph;
        echo.WriteText(std::string_view(reinterpret_cast<const char*>(&key.glyph), 1));
        break;
      case KeyKind::Backspace:
        if (line.length > 0) EraseLast(echo, line);
        break;
      case KeyKind::Escape:
        while (line.length > 0) EraseLast(echo, line);
        break;
      case KeyKind::Enter:
      case KeyKind::EndOfInput:
        echo.NewLine();
        return;
      case KeyKind::Ignored:
        break;
    }
  }
}

}  // namespace

std::uint8_t ReadAnswerLine(Console& echo, const TextScreen& screen, KeySource& keys) {
  Line line;
  ReadLine(echo, screen, keys, line);
  if (line.length > 0) return line.glyphs[0];
  Line discarded;
  ReadLine(echo, screen, keys, discarded);
  return '\r';
}

}  // namespace frostwhim

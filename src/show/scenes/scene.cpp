/*
 * Draws a picture by walking its table of rows in order; console preparations act at once, while
 * lyric preparations only store numbers in the lyric cursor for the syllables sung later.
 */
#include "scenes/scene.h"


namespace frostwhim {

void DrawScene(Console& console, LyricCursor& lyricCursor, std::span<const SceneRow> rows) {
  for (const SceneRow& row : rows) {
    for (const Prep& prep : row.before) {
      const auto first = static_cast<std::uint8_t>(prep.first);
      switch (prep.kind) {
        case PrepKind::None: break;
        case PrepKind::Foreground: console.SetForeground(first); break;
        case PrepKind::Background: console.SetBackground(first); break;
        case PrepKind::Move: console.MoveCursor(first, static_cast<std::uint8_t>(prep.second)); break;
        case PrepKind::NewLine: console.NewLine(); break;
        case PrepKind::LyricLeftColumn: lyricCursor.leftColumn = prep.first; break;
        case PrepKind::LyricColumn: lyricCursor.column = prep.first; break;
        case PrepKind::LyricRow: lyricCursor.row = prep.first; break;
        case PrepKind::LyricLineWidth: lyricCursor.lineWidth = prep.first; break;
      }
    }
    // The preparations come first because the text takes the colours and position they leave. Both
    // carry over into later rows, so a row may list none.
    console.WriteText(row.text.view());
    if (row.newLineAfter) console.NewLine();
  }
}

}  // namespace frostwhim

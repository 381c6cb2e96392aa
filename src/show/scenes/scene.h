// The two pictures, each kept as the ordered rows of its drawing: what comes
// before a text (colours, moves, new lines, lyric cursor settings), the text,
// and whether a new line follows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/show_state.h"
#include "pc/console.h"
#include "pc/cp437.h"

namespace frostwhim {

enum class PrepKind : std::uint8_t {
  None, Foreground, Background, Move, NewLine, LyricLeftColumn, LyricColumn, LyricRow, LyricLineWidth,
};

struct Prep {
  PrepKind kind = PrepKind::None;
  std::int16_t first = 0;
  std::int16_t second = 0;
};

constexpr Prep Fg(int colour) { return {PrepKind::Foreground, static_cast<std::int16_t>(colour)}; }
constexpr Prep Bg(int colour) { return {PrepKind::Background, static_cast<std::int16_t>(colour)}; }
constexpr Prep Move(int column, int row) {
  return {PrepKind::Move, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
}
constexpr Prep NextLine() { return {PrepKind::NewLine}; }
constexpr Prep LyricLeftColumn(int c) { return {PrepKind::LyricLeftColumn, static_cast<std::int16_t>(c)}; }
constexpr Prep LyricColumn(int c) { return {PrepKind::LyricColumn, static_cast<std::int16_t>(c)}; }
constexpr Prep LyricRow(int r) { return {PrepKind::LyricRow, static_cast<std::int16_t>(r)}; }
constexpr Prep LyricLineWidth(int w) { return {PrepKind::LyricLineWidth, static_cast<std::int16_t>(w)}; }

inline constexpr bool kStay = false;
inline constexpr bool kNewLineAfter = true;

struct SceneRow {
  std::array<Prep, 5> before;
  Cp437Text text;
  bool newLineAfter;
};

// Texts both pictures draw: the three-row bell string (stars, bar, stars,
// all from the same column) and the lyric board's top and side rows.
inline constexpr Cp437Text kBellStars = "         *  *  *  *";
inline constexpr Cp437Text kBellBar = "         ├──┼──┼──┼───────";
inline constexpr Cp437Text kBoardTop = "┌───────────────────────────────────────────────────────┐";
inline constexpr Cp437Text kBoardSide = "│                                                       │";

void DrawScene(Console& console, LyricCursor& lyricCursor, std::span<const SceneRow> rows);

// Each draws its picture on a cleared screen with black in force, and places
// the lyric cursor on the first letter of its board.
void DrawVerseScene(Console& console, LyricCursor& lyricCursor);
void DrawChorusScene(Console& console, LyricCursor& lyricCursor);

}  // namespace frostwhim

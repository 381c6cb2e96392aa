#include "board/syllable_player.h"

namespace frostwhim {
namespace {

std::int16_t Add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(a + b);  // the cursor is 16-bit and wraps so
}

}  // namespace

void PlaySyllable(Console& console, ShowState& show, std::uint16_t frequencyHz, std::uint16_t durationMs,
                  std::string_view text) {
  LyricCursor& lyricCursor = show.lyricCursor;
  // The callers' texts always end in "~" or hold 10 characters; a shorter one
  // without a mark ends where it ends, as if "~" followed.
  for (std::size_t n = 1; n <= kSyllableExamined; ++n) {
    const char c = n <= text.size() ? text[n - 1] : kEndMark;
    const bool lineBreak = c == kLineBreakMark;
    const bool end = c == kEndMark;
    if (lineBreak) {
      lyricCursor.row = Add16(lyricCursor.row, 1);
      lyricCursor.column = lyricCursor.leftColumn;
    }
    // The console takes 8-bit coordinates; a position off the screen is
    // ignored there.
    console.MoveCursor(static_cast<std::uint8_t>(lyricCursor.column & 0xFF),
                       static_cast<std::uint8_t>(lyricCursor.row & 0xFF));
    if (!lineBreak && !end) {
      console.WriteText(std::string_view(&c, 1));
      lyricCursor.column = Add16(lyricCursor.column, 1);
    }
    if (lyricCursor.column >= Add16(lyricCursor.leftColumn, lyricCursor.lineWidth)) {
      lyricCursor.row = Add16(lyricCursor.row, 1);
      lyricCursor.column = lyricCursor.leftColumn;
    }
    if (end) break;
  }
  // The whole syllable is on the screen before its tone starts.
  const bool tones = TonesWanted(show);
  if (tones) console.ToneOn(frequencyHz);
  console.Pause(durationMs);
  if (tones) console.ToneOff();
}

}  // namespace frostwhim

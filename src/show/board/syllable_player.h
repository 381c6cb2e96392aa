// Lights one sung syllable on the lyric board and holds its note.
#pragma once

#include <cstdint>
#include <string_view>

#include "board/show_state.h"
#include "pc/console.h"

namespace frostwhim {

// The syllable's marks, never shown: "^" goes to the start of the next lyric
// line, "~" ends the text. At most its first 10 characters are read.
inline constexpr char kLineBreakMark = '^';
inline constexpr char kEndMark = '~';
inline constexpr int kSyllableExamined = 10;

// Writes the syllable at the show's lyric cursor in the colours already
// selected, then sounds `frequencyHz` for `durationMs` when tones are
// wanted, or waits as long in silence.
void PlaySyllable(Console& console, ShowState& show, std::uint16_t frequencyHz, std::uint16_t durationMs,
                  std::string_view text);

}  // namespace frostwhim

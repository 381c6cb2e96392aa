// The few values the whole show shares.
#pragma once

#include <cstdint>

namespace frostwhim {

// Where the next lyric character goes, and where a line break returns to.
// Placed by the scenes, moved on only by PlaySyllable.
struct LyricCursor {
  std::int16_t column = 0;
  std::int16_t row = 0;
  std::int16_t leftColumn = 0;
  std::int16_t lineWidth = 0;
};

extern LyricCursor lyricCursor;

// The first character of the answer to the sound prompt: "y" or "Y" turns
// the tones on. Set once, before the first syllable.
extern std::uint8_t soundAnswer;

inline bool TonesWanted() { return soundAnswer == 'y' || soundAnswer == 'Y'; }

}  // namespace frostwhim

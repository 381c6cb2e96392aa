// The show's state: one value, made fresh by the program for every run and
// handed down to what reads or moves it. Nothing here is global.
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

// The song's tempo, set once before the verse and read by every step.
struct TempoSettings {
  std::int16_t fSharpHz = 0;
  std::int16_t longNoteMs = 0;
  std::int16_t beatMs = 0;
  std::int16_t halfBeatMs = 0;
};

struct ShowState {
  LyricCursor lyricCursor;
  // The first character of the answer to the sound prompt: "y" or "Y"
  // turns the tones on. Set once, before the first syllable.
  std::uint8_t soundAnswer = 0;
  TempoSettings tempoSettings;
};

constexpr bool TonesWanted(const ShowState& show) { return show.soundAnswer == 'y' || show.soundAnswer == 'Y'; }

}  // namespace frostwhim

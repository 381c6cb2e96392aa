// The song's tempo: set once before the verse, read by every step.
#pragma once

#include <cstdint>

namespace frostwhim {

struct TempoSettings {
  std::int16_t fSharpHz = 0;
  std::int16_t longNoteMs = 0;
  std::int16_t beatMs = 0;
  std::int16_t halfBeatMs = 0;
};

extern TempoSettings tempoSettings;

void InitTempoSettings();

// A dotted beat, one and a half of the current beatMs: not stored, worked out
// whenever a note of that length is performed.
std::int16_t DottedBeatMs();

// Nearest whole number, halves away from zero: 412.5 is 413, 369.88 is 370.
std::int16_t RoundHalfAwayFromZero(double value);

}  // namespace frostwhim

#include "score/tempo.h"

#include <cmath>

namespace frostwhim {

TempoSettings tempoSettings;

std::int16_t RoundHalfAwayFromZero(double value) {
  return static_cast<std::int16_t>(std::lround(value));
}

void InitTempoSettings() {
  // F#4 is the geometric mean of the whole-hertz F4 and G4: sqrt(349 * 392).
  tempoSettings.fSharpHz = RoundHalfAwayFromZero(std::sqrt(136808.0));
  tempoSettings.longNoteMs = 1100;
  tempoSettings.beatMs = 275;
  // Stored, not derived: half of 275 would be 137.5.
  tempoSettings.halfBeatMs = 138;
}

std::int16_t DottedBeatMs() {
  return RoundHalfAwayFromZero(static_cast<double>(tempoSettings.beatMs) * 1.5);
}

}  // namespace frostwhim

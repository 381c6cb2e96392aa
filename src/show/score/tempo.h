// The song's tempo settings and the dotted beat.
#pragma once

#include <cstdint>

#include "board/show_state.h"

namespace frostwhim {

// Nearest whole number, halves away from zero: 412.5 is 413, 369.88 is 370.
constexpr std::int16_t RoundHalfAwayFromZero(double value) {
  return static_cast<std::int16_t>(value < 0 ? -static_cast<long>(-value + 0.5) : static_cast<long>(value + 0.5));
}

namespace tempo_detail {
// Newton's square root, for the compiler to take: the show needs no libm.
constexpr double SquareRoot(double value) {
  double root = value;
  for (int step = 0; step < 64; ++step) root = (root + value / root) / 2;
  return root;
}
// F#4 is the geometric mean of the whole-hertz F4 and G4: sqrt(349 * 392),
// 369.8757, which rounds to 370.
inline constexpr std::int16_t kFSharpHz = RoundHalfAwayFromZero(SquareRoot(349.0 * 392.0));
}  // namespace tempo_detail

constexpr TempoSettings InitTempoSettings() {
  TempoSettings settings;
  settings.fSharpHz = tempo_detail::kFSharpHz;
  settings.longNoteMs = 1100;
  settings.beatMs = 275;
  // Stored, not derived: half of 275 would be 137.5.
  settings.halfBeatMs = 138;
  return settings;
}

// A dotted beat, one and a half of the current beatMs: not stored, worked
// out whenever a note of that length is performed. beatMs * 1.5 rounded
// half away from zero, in whole numbers: 275 gives 413.
constexpr std::int16_t DottedBeatMs(const TempoSettings& settings) {
  const long beat = settings.beatMs;
  const long halves = beat * 3;  // twice the dotted beat, exactly
  return static_cast<std::int16_t>(halves < 0 ? -((-halves + 1) / 2) : (halves + 1) / 2);
}

}  // namespace frostwhim

// The carol: the verse and the chorus as tables of steps, and their
// performance.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.h"

namespace frostwhim {

enum class StepKind : std::uint8_t { Note, Rest };

// A step's length: one of the tempo settings, the dotted beat worked out
// from beatMs, or a number of the score itself.
enum class LengthKind : std::uint8_t { Beat, HalfBeat, LongNote, DottedBeat, Fixed };
struct Length {
  LengthKind kind;
  std::uint16_t fixedMs;
};
inline constexpr Length kBeat{LengthKind::Beat, 0};
inline constexpr Length kHalfBeat{LengthKind::HalfBeat, 0};
inline constexpr Length kLongNote{LengthKind::LongNote, 0};
inline constexpr Length kDottedBeat{LengthKind::DottedBeat, 0};
constexpr Length Ms(std::uint16_t ms) { return {LengthKind::Fixed, ms}; }

// A pitch in whole hertz, or the one pitch the score takes from the settings.
struct Pitch {
  std::uint16_t hz;
  bool fromSettings;
};

struct ScoreEvent {
  StepKind kind;
  Pitch frequencyHz;
  Length durationMs;
  const char* syllable;  // notes only: the text with its "^" and "~" marks
};

// The values that the settings and the dotted beat have at this moment.
std::uint16_t FrequencyOf(const ScoreEvent& step);
std::uint16_t DurationOf(const ScoreEvent& step);

extern const std::span<const ScoreEvent> VerseScore;
struct ChorusScoreParts {
  std::span<const ScoreEvent> common;
  std::span<const ScoreEvent> firstEnding;
  std::span<const ScoreEvent> secondEnding;
};
extern const ChorusScoreParts ChorusScore;

void PerformStep(Console& console, const ScoreEvent& step);
void PlayVerse(Console& console);
// Twice: the common part with the first ending, then with the second.
void PlayChorus(Console& console);

}  // namespace frostwhim

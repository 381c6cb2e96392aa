// The carol: the verse and the chorus as tables of steps, and their
// performance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/show_state.h"
#include "pc/console.h"

namespace frostwhim {

enum class StepKind : std::uint8_t { Note, Rest };

// A step's frequency in hertz: a number of the score, or the setting
// fSharpHz, read when the step is performed.
struct FrequencyHz {
  std::uint16_t fixedHz;
  bool fromFSharpSetting;
};

// A step's duration in milliseconds: one of the tempo settings, the dotted
// beat worked out from beatMs, or a number of the score itself.
enum class DurationKind : std::uint8_t { Beat, HalfBeat, LongNote, DottedBeat, Fixed };
struct DurationMs {
  DurationKind kind;
  std::uint16_t fixedMs;
};
inline constexpr DurationMs kBeat{DurationKind::Beat, 0};
inline constexpr DurationMs kHalfBeat{DurationKind::HalfBeat, 0};
inline constexpr DurationMs kLongNote{DurationKind::LongNote, 0};
inline constexpr DurationMs kDottedBeat{DurationKind::DottedBeat, 0};
constexpr DurationMs Ms(std::uint16_t ms) { return {DurationKind::Fixed, ms}; }

// A syllable's text with its "^" and "~" marks, held in the table itself.
struct SyllableText {
  static constexpr std::size_t kLongest = 11;
  char bytes[kLongest + 1] = {};
  constexpr SyllableText() = default;
  consteval SyllableText(const char* text) {  // NOLINT: implicit on purpose, for tables
    std::size_t length = 0;
    while (text[length] != 0) {
      if (length == kLongest) SyllableLongerThanEleven();
      bytes[length] = text[length];
      ++length;
    }
  }
  constexpr std::string_view view() const {
    std::size_t length = 0;
    while (length < kLongest && bytes[length] != 0) ++length;
    return {bytes, length};
  }

 private:
  // Not constexpr: a table with a longer syllable does not compile.
  static void SyllableLongerThanEleven();
};

struct ScoreEvent {
  StepKind kind;
  FrequencyHz frequencyHz;  // notes only
  DurationMs durationMs;
  SyllableText syllable;    // notes only
};

// The values the settings and the dotted beat give a step as it is performed.
std::uint16_t FrequencyOf(const ScoreEvent& step, const TempoSettings& settings);
std::uint16_t DurationOf(const ScoreEvent& step, const TempoSettings& settings);

extern const std::array<ScoreEvent, 52> VerseScore;
struct ChorusScoreParts {
  std::array<ScoreEvent, 20> common;
  std::array<ScoreEvent, 6> firstEnding;
  std::array<ScoreEvent, 5> secondEnding;
};
extern const ChorusScoreParts ChorusScore;

void PerformStep(Console& console, ShowState& show, const ScoreEvent& step);
void PlayVerse(Console& console, ShowState& show);
// Twice: the common part with the first ending, then with the second.
void PlayChorus(Console& console, ShowState& show);

}  // namespace frostwhim

/*
 * Holds the song as constant tables and plays them step by step on a console. The tables name
 * lengths and one pitch symbolically; FrequencyOf and DurationOf turn these into numbers only when
 * a step is performed, so the tempo settings must be filled in before playing starts. PlayVerse
 * and PlayChorus pass whole tables to Perform, which sends each step through PerformStep to either
 * a pause or PlaySyllable.
 */
#include "score/score.h"

#include "score/tempo.h"
#include "sequence/syllable_player.h"

namespace frostwhim {
namespace {

// Equal-tempered pitches (A4 = 440 Hz) in whole hertz.
constexpr Pitch D4{294, false};
constexpr Pitch E4{330, false};
// The 0 is a placeholder, not silence: the flag makes FrequencyOf ignore it and read the settings,
// which give 370 once InitTempoSettings has run.
constexpr Pitch FSharp4{0, true};  // fSharpHz
constexpr Pitch G4{392, false};
constexpr Pitch A4{440, false};
constexpr Pitch B4{494, false};
constexpr Pitch C5{523, false};
constexpr Pitch D5{587, false};
constexpr Pitch E5{659, false};

// Keeps the syllable pointer without copying the text, so it must outlive the table; the string
// literals used here last for the whole program.
constexpr ScoreEvent Note(Pitch pitch, Length length, const char* syllable) {
  return {StepKind::Note, pitch, length, syllable};
}
// The null syllable is never played, because PerformStep returns for a rest before it reaches
// PlaySyllable.
constexpr ScoreEvent Rest(Length length) { return {StepKind::Rest, {0, false}, length, nullptr}; }

// Each row: pitch, length, syllable; the comment numbers the step.
constexpr ScoreEvent kVerse[] = {
    Note(D4, kBeat, "Dash~"),                   // 1
    Note(B4, kBeat, "ing~"),                    // 2
    Note(A4, kBeat, " through~"),               // 3
    Note(G4, kBeat, " the~"),                   // 4
    Note(D4, Ms(550), " snow, ~"),              // 5
    Rest(kBeat),                                // 6
    Note(D4, kHalfBeat, "In~"),                 // 7
    Note(D4, kHalfBeat, " a~"),                 // 8
    Note(D4, kBeat, " one~"),                   // 9
    Note(B4, kBeat, "-horse~"),                 // 10
    Note(A4, kBeat, " o~"),                     // 11
    Note(G4, kBeat, "pen~"),                    // 12
    Note(E4, Ms(550), " sleigh,^~"),            // 13
    Rest(Ms(550)),                              // 14
    Note(E4, kBeat, "Over~"),                   // 15
    Note(C5, kBeat, " the~"),                   // 16
    Note(B4, kBeat, " fields~"),                // 17
    Note(A4, kBeat, " we~"),                    // 18
    Note(FSharp4, Ms(550), " go,~"),            // 19
    Rest(Ms(550)),                              // 20
    Note(D5, kBeat, " Laugh~"),                 // 21
    Note(D5, kBeat, "ing~"),                    // 22
    Note(C5, kBeat, " all~"),                   // 23
    Note(A4, kBeat, " the~"),                   // 24
    Note(B4, Ms(550), " way;^~"),               // 25
    Rest(Ms(550)),                              // 26
    Note(D4, kBeat, "Bells~"),                  // 27
    Note(B4, kBeat, " on~"),                    // 28
    Note(A4, kBeat, " bob~"),                   // 29
    Note(G4, kBeat, "tail~"),                   // 30
    Note(D4, Ms(550), " ring,~"),               // 31
    Rest(Ms(550)),                              // 32
    Note(D4, kBeat, " Mak~"),                   // 33
    Note(B4, kBeat, "ing~"),                    // 34
    Note(A4, kBeat, " spir~"),                  // 35
    Note(G4, kBeat, "its~"),                    // 36
    Note(E4, Ms(550), " bright;^~"),            // 37
    Rest(Ms(550)),                              // 38
    Note(E4, kBeat, "Oh~"),                     // 39
    Note(C5, kBeat, " what~"),                  // 40
    Note(B4, kBeat, " fun~"),                   // 41
    Note(A4, kBeat, " it~"),                    // 42
    Note(D5, kBeat, " is~"),                    // 43
    Note(D5, kBeat, " to~"),                    // 44
    Note(D5, kBeat, " sing~"),                  // 45
    Note(D5, kBeat, " a~"),                     // 46
    Note(E5, kBeat, " sleigh~"),                // 47
    Note(D5, kBeat, "ing~"),                    // 48
    Note(C5, kBeat, " song~"),                  // 49
    Note(A4, kBeat, " to~"),                    // 50
    Note(G4, Ms(550), "night!^~"),              // 51
    Rest(Ms(550)),                              // 52
};

// Steps 1 to 20 of both passes; each ending carries on from step 21. With a half beat of 138 ms,
// steps 19 and 20 together last 276 ms, one more than a beat of 275.
constexpr ScoreEvent kChorusCommon[] = {
    Note(B4, kBeat, "Jin~"),                    // 1
    Note(B4, kBeat, "gle~"),                    // 2
    Note(B4, Ms(550), " bells,~"),              // 3
    Note(B4, kBeat, " jin~"),                   // 4
    Note(B4, kBeat, "gle~"),                    // 5
    Note(B4, Ms(550), " bells,~"),              // 6
    Note(B4, kBeat, " jin~"),                   // 7
    Note(D5, kBeat, "gle~"),                    // 8
    Note(G4, kDottedBeat, " all~"),             // 9
    Note(A4, kBeat, " the~"),                   // 10
    Note(B4, kLongNote, " way!^~"),             // 11
    Note(C5, kBeat, "Oh,~"),                    // 12
    Note(C5, kBeat, " what~"),                  // 13
    Note(C5, kDottedBeat, " fun~"),             // 14
    Note(C5, kBeat, " it~"),                    // 15
    Note(C5, kBeat, " is~"),                    // 16
    Note(B4, kBeat, " to~"),                    // 17
    Note(B4, kBeat, " ride~"),                  // 18
    Note(B4, kHalfBeat, " in~"),                // 19
    Note(B4, kHalfBeat, " a~"),                 // 20
};

// Four beats and two fixed lengths: 4 * 275 + 2 * 550 = 2200 ms at the initial tempo. The last
// step has marks but no letters, yet it is still a note and sounds D5.
constexpr ScoreEvent kChorusFirstEnding[] = {
    Note(B4, kBeat, " one~"),                   // 21
    Note(A4, kBeat, " horse~"),                 // 22
    Note(A4, kBeat, " o~"),                     // 23
    Note(B4, kBeat, "pen~"),                    // 24
    Note(A4, Ms(550), " sleigh!~"),             // 25
    Note(D5, Ms(550), "^~"),                    // 26
};

// One step shorter than the first ending but equally long at the initial tempo: 4 * 275 + 1100 =
// 2200 ms. Its last note follows longNoteMs, while the first ending's last two are fixed, so
// changing that setting alone makes the endings differ.
constexpr ScoreEvent kChorusSecondEnding[] = {
    Note(D5, kBeat, " one~"),                   // 21
    Note(D5, kBeat, " horse~"),                 // 22
    Note(C5, kBeat, " o~"),                     // 23
    Note(A4, kBeat, "pen~"),                    // 24
    Note(G4, kLongNote, " sleigh!^^~"),         // 25
};

// Plays the steps strictly in table order. An exception from the console, such as BreakRequested,
// is not caught here, so the remaining steps are skipped.
void Perform(Console& console, std::span<const ScoreEvent> steps) {
  for (const ScoreEvent& step : steps) PerformStep(console, step);
}

}  // namespace

// The span takes its length from the array, so a row added to the table is played without a count
// to update.
const std::span<const ScoreEvent> VerseScore{kVerse};
// The order must match the fields of ChorusScoreParts: all three have the same type, so swapped
// endings would still compile.
const ChorusScoreParts ChorusScore{kChorusCommon, kChorusFirstEnding, kChorusSecondEnding};

// Reads the setting anew on each call, so a change to fSharpHz reaches the next such note. Before
// InitTempoSettings it would give 0.
std::uint16_t FrequencyOf(const ScoreEvent& step) {
  return step.frequencyHz.fromSettings ? static_cast<std::uint16_t>(tempoSettings.fSharpHz)
                                       : step.frequencyHz.hz;
}

// Uses fixedMs for the Fixed kind alone; the 0 stored in the other lengths is ignored. At the
// initial tempo a beat gives 275, a half beat 138, a long note 1100 and a dotted beat 413, from
// 412.5 rounded up. The settings are signed, so they must not be negative: -1 would turn into
// 65535.
std::uint16_t DurationOf(const ScoreEvent& step) {
  switch (step.durationMs.kind) {
    case LengthKind::Beat: return static_cast<std::uint16_t>(tempoSettings.beatMs);
    case LengthKind::HalfBeat: return static_cast<std::uint16_t>(tempoSettings.halfBeatMs);
    case LengthKind::LongNote: return static_cast<std::uint16_t>(tempoSettings.longNoteMs);
    case LengthKind::DottedBeat: return static_cast<std::uint16_t>(DottedBeatMs());
    case LengthKind::Fixed: return step.durationMs.fixedMs;
  }
  // Reached only if kind holds a value outside the enumeration. With no default case, a compiler
  // can warn when a new kind is left out above.
  return 0;
}

void PerformStep(Console& console, const ScoreEvent& step) {
  // A rest only waits: the note before it has already been silenced.
  if (step.kind == StepKind::Rest) {
    console.Pause(DurationOf(step));
    return;
  }
  // Frequency comes before duration; both are 16-bit numbers, so swapping them would compile.
  PlaySyllable(console, FrequencyOf(step), DurationOf(step), step.syllable);
}

// Besides the tempo, the lyric cursor must already be placed, since nothing here sets it.
void PlayVerse(Console& console) { Perform(console, VerseScore); }

// Performs 20 + 6 steps, then 20 + 5, with no pause between the passes.
void PlayChorus(Console& console) {
  // The second pass follows the first ending at once.
  for (int pass = 1; pass <= 2; ++pass) {
    Perform(console, ChorusScore.common);
    Perform(console, pass == 1 ? ChorusScore.firstEnding : ChorusScore.secondEnding);
  }
}

}  // namespace frostwhim

/*
 * Holds the carol as constant tables of steps and performs them in order. Each step goes through
 * PerformStep, which turns its pitch and length into hertz and milliseconds with the show's tempo
 * settings, then either waits or hands the syllable to PlaySyllable. Each step finishes its pause
 * before the next begins, so no other clock keeps the time. The matching scene must be drawn and
 * the tempo settings filled in before a part is played, because syllables are written wherever the
 * lyric cursor stands.
 */
#include "score/score.h"

#include "score/tempo.h"
#include "board/syllable_player.h"

namespace frostwhim {
namespace {

// Equal-tempered pitches (A4 = 440 Hz) in whole hertz.
constexpr FrequencyHz D4{294, false};
constexpr FrequencyHz E4{330, false};
// The 0 is never sounded: the flag makes FrequencyOf take fSharpHz instead, which is 370 after
// InitTempoSettings. Only step 19 of the verse uses this pitch.
constexpr FrequencyHz FSharp4{0, true};  // fSharpHz
constexpr FrequencyHz G4{392, false};
constexpr FrequencyHz A4{440, false};
constexpr FrequencyHz B4{494, false};
constexpr FrequencyHz C5{523, false};
constexpr FrequencyHz D5{587, false};
constexpr FrequencyHz E5{659, false};

// Evaluated at compile time, so a syllable of more than 11 characters, marks included, stops the
// build instead of being cut short.
consteval ScoreEvent Note(FrequencyHz frequency, DurationMs duration, SyllableText syllable) {
  return {StepKind::Note, frequency, duration, syllable};
}
// The zero frequency and the empty syllable only fill the fields; PerformStep returns from a rest
// before reading either.
consteval ScoreEvent Rest(DurationMs duration) { return {StepKind::Rest, {0, false}, duration, {}}; }

}  // namespace

// Each row: pitch, length, syllable; the comment numbers the step.
constexpr std::array<ScoreEvent, 52> VerseScore = std::to_array<ScoreEvent>({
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
});

// The common part is stored once and each ending continues its numbering at 21. The array sizes in
// score.h must equal the row counts here, 20, 6 and 5, or the initialiser does not compile, so
// adding a step means changing both places.
constexpr ChorusScoreParts ChorusScore{
// The common part.
std::to_array<ScoreEvent>({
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
}),
// The first ending.
std::to_array<ScoreEvent>({
    Note(B4, kBeat, " one~"),                   // 21
    Note(A4, kBeat, " horse~"),                 // 22
    Note(A4, kBeat, " o~"),                     // 23
    Note(B4, kBeat, "pen~"),                    // 24
    Note(A4, Ms(550), " sleigh!~"),             // 25
    Note(D5, Ms(550), "^~"),                    // 26
}),
// The second ending.
std::to_array<ScoreEvent>({
    Note(D5, kBeat, " one~"),                   // 21
    Note(D5, kBeat, " horse~"),                 // 22
    Note(C5, kBeat, " o~"),                     // 23
    Note(A4, kBeat, "pen~"),                    // 24
    Note(G4, kLongNote, " sleigh!^^~"),         // 25
}),
};

namespace {

// Templated on the length so that the verse's 52 steps and the chorus parts share one loop. The
// tempo settings are looked up again for each step.
template <std::size_t N>
void Perform(Console& console, ShowState& show, const std::array<ScoreEvent, N>& steps) {
  for (const ScoreEvent& step : steps) PerformStep(console, show, step);
}

}  // namespace

// The fixed number is ignored when the flag is set. The setting is signed 16-bit, so a negative
// value would wrap to a large frequency: -1 becomes 65535.
std::uint16_t FrequencyOf(const ScoreEvent& step, const TempoSettings& settings) {
  return step.frequencyHz.fromFSharpSetting ? static_cast<std::uint16_t>(settings.fSharpHz)
                                            : step.frequencyHz.fixedHz;
}

// With the initial settings a beat lasts 275 ms, a half beat 138, a dotted beat 413 and a long
// note 1100. Changing beatMs alone moves only the plain and dotted beats; half beats, long notes
// and the fixed 550 ms steps keep their lengths.
std::uint16_t DurationOf(const ScoreEvent& step, const TempoSettings& settings) {
  switch (step.durationMs.kind) {
    case DurationKind::Beat: return static_cast<std::uint16_t>(settings.beatMs);
    case DurationKind::HalfBeat: return static_cast<std::uint16_t>(settings.halfBeatMs);
    case DurationKind::LongNote: return static_cast<std::uint16_t>(settings.longNoteMs);
    case DurationKind::DottedBeat: return static_cast<std::uint16_t>(DottedBeatMs(settings));
    case DurationKind::Fixed: return step.durationMs.fixedMs;
  }
  // Reached only by a value outside the named kinds, since each of them returns above; such a step
  // would last 0 ms.
  return 0;
}

void PerformStep(Console& console, ShowState& show, const ScoreEvent& step) {
  // A rest only waits: the note before it has already been silenced.
  if (step.kind == StepKind::Rest) {
    console.Pause(DurationOf(step, show.tempoSettings));
    return;
  }
  // The view points into the step's own bytes, so the step must outlive the call; the tables do.
  // PlaySyllable reads at most 10 characters: of the 11 in " sleigh!^^~" it handles both line
  // breaks and stops before the end mark.
  PlaySyllable(console, show, FrequencyOf(step, show.tempoSettings), DurationOf(step, show.tempoSettings),
               step.syllable.view());
}

// Expects the lyric cursor where DrawVerseScene puts it, column 20 of row 5. The four "^" marks in
// the table step it through rows 5 to 8 and leave it on row 9.
void PlayVerse(Console& console, ShowState& show) { Perform(console, show, VerseScore); }

// Starts at column 13 of row 16, as set by DrawChorusScene, and fills two board lines in each
// pass.
void PlayChorus(Console& console, ShowState& show) {
  // The second pass follows the first ending at once.
  for (int pass = 1; pass <= 2; ++pass) {
    Perform(console, show, ChorusScore.common);
    // The endings also place the cursor. The first closes with "^~", a sounded note without
    // letters that moves to row 18 for the second pass. The second closes with two line breaks,
    // going from row 19 past the board's bottom edge to row 21, where RunProgram then writes the
    // credit.
    if (pass == 1) Perform(console, show, ChorusScore.firstEnding);
    else Perform(console, show, ChorusScore.secondEnding);
  }
}

}  // namespace frostwhim

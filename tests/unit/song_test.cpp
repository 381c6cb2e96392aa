// The whole show against the recording console: every write, tone and wait
// in order, on the hand-stepped clock.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/recording_console.h"
#include "support/golden_screen.h"
#include "score/score.h"
#include "score/tempo.h"
#include "sequence/program.h"
#include "board/show_state.h"

namespace frostwhim {
namespace {

using Kind = ConsoleCall::Kind;

std::string Timeline(const RecordingConsole& console) {
  std::string out;
  for (const ConsoleCall& call : console.calls()) out += Describe(call) + "\n";
  return out;
}

// An empty `text` matches any call of that kind. When nothing matches, the result is
// calls().size(), one past the last call, so a caller has to rule that out before using it as an
// index.
std::size_t IndexOfFirst(const RecordingConsole& console, Kind kind, const std::string& text = "") {
  const auto& calls = console.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == kind && (text.empty() || calls[i].text == text)) return i;
  }
  return calls.size();
}

// Milliseconds of waiting between two calls.
int WaitsBetween(const RecordingConsole& console, std::size_t from, std::size_t to) {
  // Both indexes must belong to recorded calls; the not-found result of IndexOfFirst does not.
  return static_cast<int>(console.calls()[to].atMs - console.calls()[from].atMs);
}

TEST(Show, TimelineMatchesTheGoldenFile) {
  RecordingConsole console("y\r");
  EXPECT_EQ(RunProgram(console), 0);
  const std::string actual = Timeline(console);
  EXPECT_EQ(actual, testing::GoldenFile("show_timeline.txt", actual));
}

TEST(Show, WaitsAddUpToTheSong) {
  RecordingConsole console("y\r");
  RunProgram(console);
  const std::size_t firstSyllable = IndexOfFirst(console, Kind::WriteText, "D");
  const std::size_t chorus = IndexOfFirst(console, Kind::WriteText, "J");
  const std::size_t credit = IndexOfFirst(console, Kind::WriteText, testing::Cp437Of(testing::GoldenWords().credit));
  ASSERT_LT(credit, console.calls().size());
  EXPECT_EQ(console.calls()[firstSyllable].atMs, 1000u);  // the title's pause only
  EXPECT_EQ(WaitsBetween(console, firstSyllable, chorus), 17601);
  EXPECT_EQ(WaitsBetween(console, firstSyllable, credit), 35755);
  EXPECT_EQ(console.nowMs(), 1000u + 35755u + 700u);

  int restMs = 0;
  const std::size_t secondPass = [&] {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < console.calls().size(); ++i) {
      if (console.calls()[i].kind == Kind::WriteText && console.calls()[i].text == "J" && ++seen == 2) return i;
    }
    return console.calls().size();
  }();
  const int chorusPass1Ms = WaitsBetween(console, chorus, secondPass);
  for (std::size_t i = firstSyllable; i < chorus; ++i) {
    const auto& call = console.calls()[i];
    // A rest is a pause that no tone surrounds.
    if (call.kind == Kind::Pause && console.calls()[i - 1].kind != Kind::ToneOn) {
      restMs += call.first;
    }
  }
  EXPECT_EQ(restMs, 3575);
  EXPECT_EQ(chorusPass1Ms, 9077);
  EXPECT_EQ(WaitsBetween(console, secondPass, credit), 9077);
}

TEST(Show, SilentAnswerGivesTheSameWritesAndWaitsWithoutTones) {
  RecordingConsole sounding("y\r");
  RecordingConsole silent("n\r");
  RunProgram(sounding);
  RunProgram(silent);
  std::string withoutTones;
  for (const ConsoleCall& call : sounding.calls()) {
    if (call.kind == Kind::ToneOn || call.kind == Kind::ToneOff) continue;
    withoutTones += Describe(call) + "\n";
  }
  std::string silentCalls;
  int toneOffs = 0;
  for (const ConsoleCall& call : silent.calls()) {
    EXPECT_NE(call.kind, Kind::ToneOn);
    if (call.kind == Kind::ToneOff) {
      ++toneOffs;  // only the unconditional one after the chorus
      continue;
    }
    silentCalls += Describe(call) + "\n";
  }
  EXPECT_EQ(toneOffs, 1);
  // Same writes at the same moments; only the answer echoed differs.
  const std::string echoSounding = "text \"y\"\n";
  const std::string echoSilent = "text \"n\"\n";
  // Only the first match is replaced. The echo comes before the song, whose own letters y, as in
  // "way", are recorded as the same text and have to stay.
  withoutTones.replace(withoutTones.find(echoSounding), echoSounding.size(), echoSilent);
  // 121 and 110 are the character codes of y and n.
  withoutTones.replace(withoutTones.find("answer 121"), 10, "answer 110");
  EXPECT_EQ(silentCalls, withoutTones);
  // Equal end times show that tones take no time of their own: the pause alone gives a note its
  // length.
  EXPECT_EQ(silent.nowMs(), sounding.nowMs());
}

TEST(Show, EveryToneIsOffAtEveryWrite) {
  RecordingConsole console("Y\r");
  bool sounding = false;
  RunProgram(console);
  for (const ConsoleCall& call : console.calls()) {
    if (call.kind == Kind::ToneOn) sounding = true;
    if (call.kind == Kind::ToneOff) sounding = false;
    if (call.kind == Kind::WriteText) {
      EXPECT_FALSE(sounding) << call.text;
    }
  }
  // Catches a tone left on after the last write, which the loop would not see.
  EXPECT_FALSE(sounding);
}

// Everything from the end mark `~` on is cut, while `^`, the line break, stays in the text.
// Without a `~`, find gives npos and substr keeps the whole syllable. Steps that are not notes add
// nothing.
std::string Sung(std::span<const ScoreEvent> steps) {
  std::string text;
  for (const ScoreEvent& step : steps) {
    if (step.kind != StepKind::Note) continue;
    const std::string_view syllable = step.syllable.view();
    text += syllable.substr(0, syllable.find('~'));
  }
  return text;
}

TEST(Score, SyllablesSpellTheBoardLines) {
  // Each `^` moves the lyric cursor down a row, so the four here take it from row 5 to row 9.
  EXPECT_EQ(Sung(VerseScore),
            "Dashing through the snow, In a one-horse open sleigh,^"
            "Over the fields we go, Laughing all the way;^"
            "Bells on bobtail ring, Making spirits bright;^"
            "Oh what fun it is to sing a sleighing song tonight!^");
  EXPECT_EQ(Sung(ChorusScore.common),
            "Jingle bells, jingle bells, jingle all the way!^"
            "Oh, what fun it is to ride in a");
  EXPECT_EQ(Sung(ChorusScore.common) + Sung(ChorusScore.firstEnding),
            "Jingle bells, jingle bells, jingle all the way!^"
            "Oh, what fun it is to ride in a one horse open sleigh!^");
  // The second `^` is an extra row after the last line. From row 16 the first pass breaks twice
  // and the second three times, which ends the chorus on row 21.
  EXPECT_EQ(Sung(ChorusScore.secondEnding), " one horse open sleigh!^^");
}

TEST(Tempo, SettingsRoundHalvesAwayFromZero) {
  const TempoSettings settings = InitTempoSettings();
  EXPECT_EQ(settings.fSharpHz, 370);  // 369.8757; truncating gives 369
  EXPECT_EQ(settings.halfBeatMs, 138);  // stored, not 275 / 2
  EXPECT_EQ(DottedBeatMs(settings), 413);  // 412.5; halves to even would give 412
  // The dotted beat in whole numbers is the floating-point one, rounded.
  for (int beat : {-275, -101, -1, 0, 1, 101, 137, 275, 21844}) {
    // Odd beats give the halves that matter: 101 makes 151.5 and so 152, -101 makes -152. 21844
    // gives 32766, still within a signed 16-bit number; one more would round to 32768.
    const TempoSettings any{0, 0, static_cast<std::int16_t>(beat), 0};
    EXPECT_EQ(DottedBeatMs(any), RoundHalfAwayFromZero(beat * 1.5)) << beat;
  }
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
  EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
}

TEST(Tempo, StepsReadTheSettingsWhenPerformed) {
  TempoSettings settings = InitTempoSettings();
  // Both values differ from the initial 275 and 370, so a length or pitch fixed in the score
  // beforehand would show up.
  settings.beatMs = 101;
  settings.fSharpHz = 371;
  // Both steps are picked by position: adding or removing an earlier step in either score shifts
  // them.
  const ScoreEvent& dotted = ChorusScore.common[8];  // " all~", a dotted beat
  const ScoreEvent& fSharp = VerseScore[18];         // " go,~"
  EXPECT_EQ(DurationOf(dotted, settings), 152);      // 151.5 rounded up
  EXPECT_EQ(FrequencyOf(fSharp, settings), 371);
}

}  // namespace
}  // namespace frostwhim

// The rules every edition's console keeps, through the recording console,
// which is built on the same screen console: where a break is acted on,
// what it leaves on the screen, and the tone the PC cannot make.
#include "base/screen_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/run_show.h"
#include "support/recording_console.h"

namespace frostwhim {
namespace {

struct BreakCase {
  const char* call;
  std::function<void(RecordingConsole&)> make;
  bool actsOnBreak;
};

const BreakCase kBreakCases[] = {
    {"WriteText", [](RecordingConsole& c) { c.WriteText("x"); }, true},
    {"NewLine", [](RecordingConsole& c) { c.NewLine(); }, true},
    {"ClearScreen", [](RecordingConsole& c) { c.ClearScreen(); }, true},
    {"ReadAnswerChar", [](RecordingConsole& c) { c.ReadAnswerChar(); }, true},
    // A break waits for the next text: a note is never cut off mid-way, and
    // the tone is never left sounding.
    {"MoveCursor", [](RecordingConsole& c) { c.MoveCursor(5, 5); }, false},
    {"SetForeground", [](RecordingConsole& c) { c.SetForeground(15); }, false},
    {"SetBackground", [](RecordingConsole& c) { c.SetBackground(2); }, false},
    {"ToneOn", [](RecordingConsole& c) { c.ToneOn(440); }, false},
    {"ToneOff", [](RecordingConsole& c) { c.ToneOff(); }, false},
    {"Pause", [](RecordingConsole& c) { c.Pause(275); }, false},
};

TEST(ScreenConsole, ABreakIsActedOnAtTheNextTextLineEndClearOrKeyRead) {
  for (const BreakCase& c : kBreakCases) {
    RecordingConsole console("n\r");
    console.AskForBreak();
    bool broke = false;
    try {
      c.make(console);
    } catch (const BreakRequested&) {
      broke = true;
    }
    EXPECT_EQ(broke, c.actsOnBreak) << c.call;
    EXPECT_EQ(console.breakStops(), c.actsOnBreak ? 1 : 0) << c.call;
  }
}

TEST(ScreenConsole, ABreakSaysCaretCWhereTheTextStoodAndEndsTheLineOnce) {
  RecordingConsole console;
  console.MoveCursor(10, 3);
  console.AskForBreak();
  EXPECT_THROW(console.WriteText("ab"), BreakRequested);
  const TextScreen& screen = console.screen();
  EXPECT_EQ(screen.At(10, 3).glyph, 'a');
  EXPECT_EQ(screen.At(11, 3).glyph, 'b');
  EXPECT_EQ(screen.At(12, 3).glyph, '^');
  EXPECT_EQ(screen.At(13, 3).glyph, 'C');
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 4);
  // Taken once: the show's end may still write.
  EXPECT_NO_THROW(console.WriteText("c"));
}

TEST(ScreenConsole, ABreakEndsTheShowWithExitCode255AndNothingAfterIt) {
  RecordingConsole console("y\r");
  console.AskForBreak();
  EXPECT_EQ(RunShow(console), kExitBreak);
  // The first clear acted on it: no wait, no tone, no answer came after.
  for (const ConsoleCall& call : console.calls()) {
    EXPECT_NE(call.kind, ConsoleCall::Kind::Pause);
    EXPECT_NE(call.kind, ConsoleCall::Kind::ToneOn);
    EXPECT_NE(call.kind, ConsoleCall::Kind::ReadAnswerChar);
  }
}

TEST(ScreenConsole, NoToneAtOrBelowWhatThePcTimerCanDivideTo) {
  RecordingConsole console;
  for (std::uint16_t hz : {0, 1, 18, 19, 294}) console.ToneOn(hz);
  std::string tones;
  for (const ConsoleCall& call : console.calls()) tones += Describe(call) + "; ";
  EXPECT_EQ(tones, "tone 19; tone 294; ");
}

TEST(RunShow, AConsoleThatCannotStartRunsNothing) {
  RecordingConsole console;
  EXPECT_EQ(RunShow(console, "no console"), kExitFailed);
  EXPECT_TRUE(console.calls().empty());
  EXPECT_EQ(RunShow(console), kExitShown);
}

}  // namespace
}  // namespace frostwhim

// The sequence around the song: title, prompt, credit, final clear.
#include "sequence/program.h"

#include <gtest/gtest.h>

#include "support/recording_console.h"
#include "support/golden_screen.h"
#include "board/show_state.h"

namespace frostwhim {
namespace {

using testing::RowText;

TEST(Program, TitleScreenThenPromptAtColumn21OfRow9) {
  RecordingConsole console("yes\r");
  console.KeepScreensAtPauses(true);
  ShowState show;
  RunProgram(console, show);
  const TextScreen& title = console.screensAtPauses().front();  // the 1000 ms pause
  EXPECT_EQ(RowText(title, 1), "Frostwhim");
  EXPECT_EQ(RowText(title, 3), "Programmed by Orvanteel");
  EXPECT_EQ(RowText(title, 6), "Merry Christmas!");
  for (int row : {2, 4, 5, 7, 8, 9}) EXPECT_EQ(RowText(title, row), "") << row;
  EXPECT_EQ(title.CursorColumn(), 1);
  EXPECT_EQ(title.CursorRow(), 9);
  EXPECT_EQ(title.At(1, 1), (Cell{'F', 7, 0}));
  EXPECT_EQ(show.soundAnswer, 'y');
}

TEST(Program, CreditStandsOnRow21UnderTheBoardThenTheScreenIsCleared) {
  RecordingConsole console("n\r");
  console.KeepScreensAtPauses(true);
  EXPECT_EQ(RunProgram(console), 0);
  const TextScreen& closing = console.screensAtPauses().back();  // the 700 ms pause
  EXPECT_EQ(RowText(closing, 21), std::string(45, ' ') + "FROSTWHIM by Orvanteel");
  EXPECT_EQ(closing.At(46, 21), (Cell{'F', 15, 0}));
  EXPECT_EQ(closing.At(13, 21), (Cell{' ', 15, 0}));
  EXPECT_EQ(closing.CursorColumn(), 1);
  EXPECT_EQ(closing.CursorRow(), 22);

  const TextScreen& end = console.screen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(end.At(column, row), (Cell{' ', 15, 0})) << column << "," << row;
    }
  }
  EXPECT_EQ(end.CursorColumn(), 1);
  EXPECT_EQ(end.CursorRow(), 1);
}

// Only an answer that turns the tones on keeps the sound card; a silent show
// lets it go as soon as the answer is in, before its first wait.
TEST(Program, SilentAnswerReleasesTheTonesRightAfterTheAnswer) {
  using Kind = ConsoleCall::Kind;
  const struct {
    const char* typed;
    bool released;
  } cases[] = {{"n\r", true}, {"\r\r", true}, {"x\r", true}, {"y\r", false}, {"Yes\r", false}};
  for (const auto& c : cases) {
    RecordingConsole console(c.typed);
    RunProgram(console);
    if (!c.released) {
      EXPECT_TRUE(console.releasesAfterCalls().empty()) << c.typed;
      continue;
    }
    ASSERT_EQ(console.releasesAfterCalls().size(), 1u) << c.typed;
    const std::size_t after = console.releasesAfterCalls()[0];
    ASSERT_GT(after, 0u);
    EXPECT_EQ(console.calls()[after - 1].kind, Kind::ReadAnswerChar) << c.typed;
  }
}

}  // namespace
}  // namespace frostwhim

// The sequence around the song: title, prompt, credit, final clear.
#include "sequence/program.h"

#include <gtest/gtest.h>

#include "support/recording_console.h"
#include "support/golden_screen.h"
#include "board/show_state.h"

namespace frostwhim {
namespace {

using testing::RowText;

// The screens as the prompt asks and as the typed answer leaves it.
class ScreensAtTheAnswer : public RecordingConsole {
 public:
  using RecordingConsole::RecordingConsole;
  std::uint8_t ReadAnswerChar() override {
    asked = screen();
    const std::uint8_t answer = RecordingConsole::ReadAnswerChar();
    answered = screen();
    return answer;
  }
  TextScreen asked, answered;
};

TEST(Program, TitlePromptAnswerAndCreditMatchTheGoldenScreens) {
  ScreensAtTheAnswer console("y\r");
  console.KeepScreensAtPauses(true);
  RunProgram(console);
  EXPECT_EQ(testing::DifferencesFromGolden(console.screensAtPauses().front(), "title_screen.txt"), "");
  EXPECT_EQ(testing::DifferencesFromGolden(console.asked, "prompt_screen.txt"), "");
  EXPECT_EQ(testing::DifferencesFromGolden(console.answered, "answer_screen.txt"), "");
  EXPECT_EQ(testing::DifferencesFromGolden(console.screensAtPauses().back(), "credit_screen.txt"), "");
}

TEST(Program, TitleScreenThenPromptWithTheAnswerAfterIt) {
  const testing::ShowWords& words = testing::GoldenWords();
  ScreensAtTheAnswer console("yes\r");
  console.KeepScreensAtPauses(true);
  ShowState show;
  RunProgram(console, show);
  const TextScreen& title = console.screensAtPauses().front();  // the 1000 ms pause
  for (int row = 1; row < words.promptRow; ++row) {
    EXPECT_EQ(RowText(title, row), testing::Cp437Of(words.titleRows[row - 1])) << row;
  }
  EXPECT_EQ(RowText(title, words.promptRow), "");
  EXPECT_EQ(title.CursorColumn(), 1);
  EXPECT_EQ(title.CursorRow(), words.promptRow);
  EXPECT_EQ(title.At(1, 1), (Cell{static_cast<std::uint8_t>(testing::Cp437Of(words.titleRows[0])[0]), 7, 0}));
  EXPECT_EQ(console.asked.CursorColumn(), words.answerColumn);
  EXPECT_EQ(console.asked.CursorRow(), words.promptRow);
  EXPECT_EQ(RowText(console.answered, words.promptRow), testing::Cp437Of(words.prompt) + "yes");
  EXPECT_EQ(console.answered.At(words.answerColumn, words.promptRow), (Cell{'y', 7, 0}));
  EXPECT_EQ(show.soundAnswer, 'y');
}

TEST(Program, CreditStandsOnRow21UnderTheBoardThenTheScreenIsCleared) {
  const testing::ShowWords& words = testing::GoldenWords();
  RecordingConsole console("n\r");
  console.KeepScreensAtPauses(true);
  EXPECT_EQ(RunProgram(console), 0);
  const TextScreen& closing = console.screensAtPauses().back();  // the 700 ms pause
  // Right-aligned in its field, which starts in column 13.
  const std::string credit = testing::Cp437Of(words.credit);
  const int creditColumn = 13 + words.creditField - static_cast<int>(credit.size());
  EXPECT_EQ(RowText(closing, 21), std::string(creditColumn - 1, ' ') + credit);
  EXPECT_EQ(closing.At(creditColumn, 21), (Cell{static_cast<std::uint8_t>(credit[0]), 15, 0}));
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

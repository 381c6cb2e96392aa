// The two pictures, cell for cell, against the golden screens.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/recording_console.h"
#include "support/golden_screen.h"
#include "scenes/scene.h"
#include "score/score.h"
#include "score/tempo.h"
#include "board/show_state.h"

namespace frostwhim {
namespace {

using testing::ScreenLayers;

void ExpectMatchesGolden(const TextScreen& screen, const std::string& name) {
  EXPECT_EQ(testing::DifferencesFromGolden(screen, name), "") << name;
}

// The board lines as the sung syllables leave them: every visible letter
// white, the chorus' "fun is is" sung as "fun it is".
ScreenLayers Lit(ScreenLayers layers, int firstRow, int lastRow, int fromColumn, int toColumn) {
  for (int row = firstRow; row <= lastRow; ++row) {
    std::string& chars = layers.characters[row - 1];
    const auto at = chars.find("fun is is");
    if (at != std::string::npos) chars.replace(at, 9, "fun it is");
    for (int column = fromColumn; column <= toColumn; ++column) {
      char& fg = layers.foreground[row - 1][column - 1];
      if (fg != '.') fg = 'f';
    }
  }
  return layers;
}

// A picture drawn on a cleared screen, from a lyric cursor as `start` left it.
struct Drawn {
  RecordingConsole console;
  ShowState show;
  explicit Drawn(void (*draw)(Console&, LyricCursor&), LyricCursor start = {}) {
    show.lyricCursor = start;
    show.soundAnswer = 'n';
    show.tempoSettings = InitTempoSettings();
    console.SetBackground(0);
    console.SetForeground(7);
    console.ClearScreen();
    draw(console, show.lyricCursor);
  }
};

TEST(VerseScene, MatchesGoldenScreen) {
  Drawn drawn(DrawVerseScene);
  ExpectMatchesGolden(drawn.console.screen(), "verse_scene.txt");
}

TEST(ChorusScene, MatchesGoldenScreen) {
  Drawn drawn(DrawChorusScene);
  ExpectMatchesGolden(drawn.console.screen(), "chorus_scene.txt");
}

TEST(VerseScene, PlacesLyricCursorAndLeavesColoursAndCursor) {
  Drawn drawn(DrawVerseScene, {1, 1, 1, 1});
  const LyricCursor& lyricCursor = drawn.show.lyricCursor;
  EXPECT_EQ(lyricCursor.column, 20);
  EXPECT_EQ(lyricCursor.row, 5);
  EXPECT_EQ(lyricCursor.leftColumn, 20);
  EXPECT_EQ(lyricCursor.lineWidth, 55);
  const TextScreen& screen = drawn.console.screen();
  EXPECT_EQ(screen.Foreground(), 6);
  EXPECT_EQ(screen.Background(), 0);
  EXPECT_EQ(screen.CursorColumn(), 52);
  EXPECT_EQ(screen.CursorRow(), 23);
  // The move to row 12 is followed by two new lines: the bells start on 14.
  EXPECT_EQ(screen.At(10, 12).glyph, ' ');
  EXPECT_EQ(screen.At(10, 14).glyph, '*');
}

TEST(ChorusScene, KeepsLineWidthAndLeavesTheCursor) {
  Drawn drawn(DrawChorusScene, {1, 1, 1, 42});
  const LyricCursor& lyricCursor = drawn.show.lyricCursor;
  EXPECT_EQ(lyricCursor.column, 13);
  EXPECT_EQ(lyricCursor.row, 16);
  EXPECT_EQ(lyricCursor.leftColumn, 13);
  EXPECT_EQ(lyricCursor.lineWidth, 42);  // not the scene's to set
  const TextScreen& screen = drawn.console.screen();
  EXPECT_EQ(screen.Foreground(), 8);
  EXPECT_EQ(screen.CursorColumn(), 67);
  EXPECT_EQ(screen.CursorRow(), 19);
  // The ground line ends in column 79; the new line after it goes to row 9.
  EXPECT_EQ(screen.At(79, 8).glyph, 0xC4);
  EXPECT_EQ(screen.At(80, 8).glyph, ' ');
  const auto& calls = drawn.console.calls();
  const auto groundEnd = std::find_if(calls.begin(), calls.end(), [](const ConsoleCall& call) {
    return call.text == std::string(14, '\xC4');
  });
  ASSERT_NE(groundEnd, calls.end());
  ASSERT_NE(groundEnd + 1, calls.end());
  EXPECT_EQ((groundEnd + 1)->kind, ConsoleCall::Kind::NewLine);
  // Column 30 of row 13 holds the light-gray bar, over the red figure's blank.
  EXPECT_EQ(screen.At(30, 13), (Cell{0xC4, 7, 0}));
}

TEST(VerseScene, SungVerseLightsEveryLetterAndChangesNothingElse) {
  Drawn drawn(DrawVerseScene);
  drawn.console.SetForeground(15);
  PlayVerse(drawn.console, drawn.show);
  const LyricCursor& lyricCursor = drawn.show.lyricCursor;
  ScreenLayers expected;
  ASSERT_TRUE(testing::LoadLayers("verse_scene.txt", expected));
  EXPECT_EQ(testing::DescribeDifferences(Lit(expected, 5, 8, 20, 74), testing::LayersOf(drawn.console.screen())), "");
  EXPECT_EQ(lyricCursor.column, 20);
  EXPECT_EQ(lyricCursor.row, 9);
  EXPECT_EQ(drawn.console.screen().CursorColumn(), 20);
  EXPECT_EQ(drawn.console.screen().CursorRow(), 9);
}

TEST(ChorusScene, BothPassesLightEveryLetterAndSingFunItIs) {
  Drawn drawn(DrawChorusScene, {0, 0, 0, 55});  // the width the verse left
  drawn.console.SetForeground(15);
  PlayChorus(drawn.console, drawn.show);
  const LyricCursor& lyricCursor = drawn.show.lyricCursor;
  ScreenLayers expected;
  ASSERT_TRUE(testing::LoadLayers("chorus_scene.txt", expected));
  EXPECT_EQ(testing::DescribeDifferences(Lit(expected, 16, 19, 13, 67), testing::LayersOf(drawn.console.screen())), "");
  EXPECT_EQ(lyricCursor.column, 13);
  EXPECT_EQ(lyricCursor.row, 21);
}

}  // namespace
}  // namespace frostwhim

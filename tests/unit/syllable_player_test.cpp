/*
 * Checks what playing one syllable does to the console and to the lyric cursor. PlaySyllable
 * writes the text character by character at the lyric cursor, then holds the note for its
 * duration, with a tone around the pause only if the sound answer is y or Y. The parameterised
 * test compares the complete list of console calls, so an extra or reordered move fails it as
 * well. A separate test looks at the screen itself when the cursor lies outside it.
 */
#include "board/syllable_player.h"

#include <gtest/gtest.h>

#include <string>

#include "support/recording_console.h"
#include "board/show_state.h"

namespace frostwhim {
namespace {

std::string Calls(const RecordingConsole& console) {
  std::string out;
  for (const ConsoleCall& call : console.calls()) out += Describe(call) + "; ";
  return out;
}

struct SyllableCase {
  const char* name;
  LyricCursor start;
  std::string text;
  std::uint16_t durationMs;
  char answer;
  const char* calls;
  LyricCursor end;
};
// GoogleTest finds this by argument type and shows the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const SyllableCase& c, std::ostream* os) { *os << c.name; }

class Syllable : public ::testing::TestWithParam<SyllableCase> {};

TEST_P(Syllable, WritesMovesAndSounds) {
  const SyllableCase& c = GetParam();
  RecordingConsole console;
  ShowState show;
  show.lyricCursor = c.start;
  show.soundAnswer = static_cast<std::uint8_t>(c.answer);
  PlaySyllable(console, show, 294, c.durationMs, c.text);
  EXPECT_EQ(Calls(console), c.calls);
  EXPECT_EQ(show.lyricCursor.column, c.end.column);
  EXPECT_EQ(show.lyricCursor.row, c.end.row);
  // The left column and width are compared with the start, not with `end`: playing moves the
  // cursor but must leave the board's margins alone.
  EXPECT_EQ(show.lyricCursor.leftColumn, c.start.leftColumn);
  EXPECT_EQ(show.lyricCursor.lineWidth, c.start.lineWidth);
}

// Starts at column 20 of row 5 and is 55 wide, so column 74 is the last one written and 75 wraps
// to column 20 of the next row.
constexpr LyricCursor kVerseBoard{20, 5, 20, 55};

// At most ten characters are taken, counting each `^`. A text ended earlier, by `~` or by its own
// end, gets one more move to the lyric cursor, which is why a `^` before `~` shows the same move
// twice; after a tenth character that move is missing. A wrap makes no move of its own: "q" in
// column 74 wraps to row 6, and the `^` after it goes on to row 7. Moves carry the low 8 bits, 276
// as 20 and 261 as 5, while the lyric cursor keeps the full values.
const SyllableCase kCases[] = {
    {"WorkedExampleDash", kVerseBoard, "Dash~", 275, 'y',
     "move 20,5; text \"D\"; move 21,5; text \"a\"; move 22,5; text \"s\"; move 23,5; text \"h\"; "
     "move 24,5; tone 294; pause 275; tone off; ",
     {24, 5, 20, 55}},
    {"LineBreakLeavesCursorOnNextLine", {65, 5, 20, 55}, " sleigh,^~", 550, 'y',
     "move 65,5; text \" \"; move 66,5; text \"s\"; move 67,5; text \"l\"; move 68,5; text \"e\"; "
     "move 69,5; text \"i\"; move 70,5; text \"g\"; move 71,5; text \"h\"; move 72,5; text \",\"; "
     "move 20,6; move 20,6; tone 294; pause 550; tone off; ",
     {20, 6, 20, 55}},
    {"BreakAloneWritesNothingButStillSounds", kVerseBoard, "^~", 550, 'Y',
     "move 20,6; move 20,6; tone 294; pause 550; tone off; ", {20, 6, 20, 55}},
    {"EndMarkAloneOnlyPlacesTheScreenCursor", {31, 7, 20, 55}, "~", 275, 'y',
     "move 31,7; tone 294; pause 275; tone off; ", {31, 7, 20, 55}},
    {"TenthCharacterEndsTheText", {13, 19, 13, 55}, " sleigh!^^~", 1100, 'n',
     "move 13,19; text \" \"; move 14,19; text \"s\"; move 15,19; text \"l\"; move 16,19; text \"e\"; "
     "move 17,19; text \"i\"; move 18,19; text \"g\"; move 19,19; text \"h\"; move 20,19; text \"!\"; "
     "move 13,20; move 13,21; pause 1100; ",
     {13, 21, 13, 55}},
    {"TenPlainCharactersNeedNoMark", kVerseBoard, "abcdefghijKL~", 10, 'n',
     "move 20,5; text \"a\"; move 21,5; text \"b\"; move 22,5; text \"c\"; move 23,5; text \"d\"; "
     "move 24,5; text \"e\"; move 25,5; text \"f\"; move 26,5; text \"g\"; move 27,5; text \"h\"; "
     "move 28,5; text \"i\"; move 29,5; text \"j\"; pause 10; ",
     {30, 5, 20, 55}},
    {"BreakAsTenthCharacter", kVerseBoard, "abcdefghi^", 10, 'n',
     "move 20,5; text \"a\"; move 21,5; text \"b\"; move 22,5; text \"c\"; move 23,5; text \"d\"; "
     "move 24,5; text \"e\"; move 25,5; text \"f\"; move 26,5; text \"g\"; move 27,5; text \"h\"; "
     "move 28,5; text \"i\"; move 20,6; pause 10; ",
     {20, 6, 20, 55}},
    {"WrapInsideASyllable", {73, 5, 20, 55}, "xyz~", 275, 'n',
     "move 73,5; text \"x\"; move 74,5; text \"y\"; move 20,6; text \"z\"; move 21,6; pause 275; ",
     {21, 6, 20, 55}},
    {"BreakRightAfterAWrapLeavesAnEmptyRow", {74, 5, 20, 55}, "q^~", 275, 'n',
     "move 74,5; text \"q\"; move 20,7; move 20,7; pause 275; ", {20, 7, 20, 55}},
    {"SilentWhenAnswerIsNotY", kVerseBoard, "~", 275, '\r', "move 20,5; pause 275; ", {20, 5, 20, 55}},
    {"ZeroDurationSwitchesOnAndOffAtOnce", kVerseBoard, "~", 0, 'y',
     "move 20,5; tone 294; pause 0; tone off; ", {20, 5, 20, 55}},
    {"CoordinatesGoOutAsTheirLow8Bits", {276, 261, 276, 55}, "~", 1, 'n', "move 20,5; pause 1; ",
     {276, 261, 276, 55}},
    {"ShortTextWithoutMarkEndsAtItsEnd", kVerseBoard, "ab", 5, 'n',
     "move 20,5; text \"a\"; move 21,5; text \"b\"; move 22,5; pause 5; ", {22, 5, 20, 55}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Player, Syllable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Syllable, OffScreenMoveLeavesTheCharacterWherePreviousOutputLeftTheCursor) {
  RecordingConsole console;
  // Gives the screen cursor a known place. The move to row 44 is ignored by the screen, so the
  // letter lands here.
  console.MoveCursor(10, 3);
  ShowState show;
  show.lyricCursor = {20, 300, 20, 55};  // row 300 is 44 in 8 bits: off the screen
  show.soundAnswer = 'n';
  PlaySyllable(console, show, 294, 1, "Q~");
  EXPECT_EQ(console.screen().At(10, 3).glyph, 'Q');
}

}  // namespace
}  // namespace frostwhim

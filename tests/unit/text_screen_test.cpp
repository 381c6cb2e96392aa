/*
 * Checks the model of an 80 by 25 text screen: where the cursor ends and what the cells hold after
 * writing, wrapping, scrolling and clearing. Each case runs its `act` on a freshly cleared screen;
 * the shared test then compares the cursor and hands the screen to the case's own `check`. Columns
 * and rows count from 1, and a cell is a glyph with its foreground and background.
 */
#include "pc/text_screen.h"

#include <gtest/gtest.h>

#include <functional>

namespace frostwhim {
namespace {

struct ScreenCase {
  const char* name;
  std::function<void(TextScreen&)> act;
  int column, row;  // where the cursor ends
  // May be nullptr when the cursor alone tells the result; the test then skips it, since calling
  // an empty std::function throws.
  std::function<void(const TextScreen&)> check;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class TextScreenCases : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TextScreenCases, LeavesCursorAndCells) {
  TextScreen screen;
  screen.ClearScreen();
  GetParam().act(screen);
  EXPECT_EQ(screen.CursorColumn(), GetParam().column);
  EXPECT_EQ(screen.CursorRow(), GetParam().row);
  if (GetParam().check) GetParam().check(screen);
}

const ScreenCase kCases[] = {
    {"TextEndingInColumn80ThenNewLineGoesTwoRowsDown",
     [](TextScreen& s) {
       // Ten digits fill columns 71 to 80, and the cursor wraps to row 4 at once rather than with
       // the next character. The new line then goes on from there to row 5.
       s.MoveCursor(71, 3);
       s.WriteText("0123456789");
       s.NewLine();
     },
     1, 5,
     [](const TextScreen& s) { EXPECT_EQ(s.At(80, 3).glyph, '9'); }},
    {"WrapsAfterColumn80",
     [](TextScreen& s) {
       s.MoveCursor(79, 1);
       s.WriteText("abc");
     },
     2, 2,
     [](const TextScreen& s) {
       EXPECT_EQ(s.At(79, 1).glyph, 'a');
       EXPECT_EQ(s.At(80, 1).glyph, 'b');
       EXPECT_EQ(s.At(1, 2).glyph, 'c');
     }},
    {"CharacterInLastCellScrollsAtOnceWithBlankRowInCurrentColours",
     [](TextScreen& s) {
       // The write to the last cell scrolls straight away, so the "x" is found on row 24, and the
       // new bottom row takes the colours set just before it.
       s.MoveCursor(1, 1);
       s.WriteText("top");
       s.MoveCursor(80, 25);
       s.SetForeground(14);
       s.SetBackground(4);
       s.WriteText("x");
     },
     1, 25,
     [](const TextScreen& s) {
       EXPECT_EQ(s.At(1, 1).glyph, ' ');  // "top" scrolled away
       EXPECT_EQ(s.At(80, 24).glyph, 'x');
       EXPECT_EQ(s.At(80, 24).background, 4);
       EXPECT_EQ(s.At(1, 25), (Cell{' ', 14, 4}));
       EXPECT_EQ(s.At(80, 25), (Cell{' ', 14, 4}));
     }},
    {"NewLineOnBottomRowScrolls",
     [](TextScreen& s) {
       s.WriteText("first");
       s.MoveCursor(5, 25);
       s.WriteText("last");
       s.NewLine();
     },
     1, 25,
     [](const TextScreen& s) {
       EXPECT_EQ(s.At(1, 1).glyph, ' ');
       EXPECT_EQ(s.At(5, 24).glyph, 'l');
       EXPECT_EQ(s.At(5, 25).glyph, ' ');
     }},
    {"WidthPadsOnTheLeft",
     [](TextScreen& s) {
       // The text has 22 characters, so 55 - 22 = 33 blanks fill columns 13 to 45 and the text
       // stands in 46 to 67.
       s.MoveCursor(13, 21);
       s.WriteText("FROSTWHIM by Orvanteel", 55);
     },
     68, 21,
     [](const TextScreen& s) {
       EXPECT_EQ(s.At(45, 21).glyph, ' ');
       EXPECT_EQ(s.At(46, 21).glyph, 'F');
       EXPECT_EQ(s.At(67, 21).glyph, 'l');
     }},
    {"WidthShorterThanTextPadsNothing",
     [](TextScreen& s) { s.WriteText("abcdef", 3); }, 7, 1,
     [](const TextScreen& s) { EXPECT_EQ(s.At(1, 1).glyph, 'a'); }},
    {"MovesOutsideTheScreenAreIgnored",
     [](TextScreen& s) {
       // A move with one bad coordinate is dropped whole: (0, 5) does not even change the row. The
       // cursor therefore stays at this last valid place.
       s.MoveCursor(7, 8);
       s.MoveCursor(0, 5);
       s.MoveCursor(5, 0);
       s.MoveCursor(81, 5);
       s.MoveCursor(5, 26);
       s.MoveCursor(255, 255);
     },
     7, 8, nullptr},
    {"ClearFillsCurrentColoursAndHomesCursor",
     [](TextScreen& s) {
       s.WriteText("junk");
       // Setting colours leaves written cells as they are; only the clear after it spreads them
       // over the screen.
       s.SetForeground(15);
       s.SetBackground(2);
       s.ClearScreen();
     },
     1, 1,
     [](const TextScreen& s) {
       EXPECT_EQ(s.At(1, 1), (Cell{' ', 15, 2}));
       EXPECT_EQ(s.At(80, 25), (Cell{' ', 15, 2}));
     }},
    {"ColoursKeepTheirRange",
     [](TextScreen& s) {
       // 31 comes out as 15 and 10 as 2: the foreground keeps its low four bits, the background
       // its low three.
       s.SetForeground(0x1F);
       s.SetBackground(0x0A);
       s.WriteText("c");
     },
     2, 1, [](const TextScreen& s) { EXPECT_EQ(s.At(1, 1), (Cell{'c', 15, 2})); }},
};

INSTANTIATE_TEST_SUITE_P(Model, TextScreenCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace frostwhim

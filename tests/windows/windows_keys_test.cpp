// The Windows console's key events as the line editor's keys, and the
// console's colours: pure pieces of the Windows edition.
#include <gtest/gtest.h>

#include "windows/console_cells.h"
#include "windows/console_keys.h"

namespace frostwhim {
namespace {

struct EventCase {
  const char* name;
  ConsoleKeyEvent event;
  Key key;
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class ConsoleEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(ConsoleEvent, GivesKey) { EXPECT_EQ(KeyFromConsoleEvent(GetParam().event), GetParam().key); }

constexpr Key kIgnored{KeyKind::Ignored, 0};

// What Windows reports, and what Wine's console makes of a terminal's bytes
// (Del as Backspace, Ctrl-H as Ctrl and H, a quick Esc and Enter as Alt
// and Enter, a UTF-8 letter with no key at all).
const EventCase kEventCases[] = {
    {"Letter", {true, 'Y', u'y', 0}, {KeyKind::Character, 'y'}},
    {"ShiftedLetter", {true, 'Y', u'Y', 0x0010}, {KeyKind::Character, 'Y'}},
    {"KeyUpIsNothing", {false, 'Y', u'y', 0}, kIgnored},
    {"Enter", {true, kVirtualKeyReturn, u'\r', 0}, {KeyKind::Enter, 0}},
    {"AltEnterIsEnter", {true, kVirtualKeyReturn, u'\r', kLeftAltPressed}, {KeyKind::Enter, 0}},
    {"Backspace", {true, kVirtualKeyBack, 0x08, 0}, {KeyKind::Backspace, 0}},
    {"CtrlHIsBackspace", {true, 'H', 0x08, kLeftCtrlPressed}, {KeyKind::Backspace, 0}},
    {"Escape", {true, kVirtualKeyEscape, 0x1B, 0}, {KeyKind::Escape, 0}},
    {"ArrowIsNothing", {true, 0x25, 0, 0}, kIgnored},
    {"ShiftAloneIsNothing", {true, 0x10, 0, 0x0010}, kIgnored},
    {"CtrlLetterIsNothing", {true, 'A', 0x01, kLeftCtrlPressed}, kIgnored},
    {"AltLetterIsAShortcut", {true, 'X', u'x', kLeftAltPressed}, kIgnored},
    {"AltGrLetterIsText", {true, 'Q', u'@', kRightAltPressed | kLeftCtrlPressed}, {KeyKind::Character, '@'}},
    {"AccentedLetterInTheCodePage", {true, 0, u'é', 0}, {KeyKind::Character, 0x82}},
    {"LetterOutsideTheCodePage", {true, 0, u'ł', 0}, kIgnored},
    {"SurrogateHalf", {true, 0, static_cast<char16_t>(0xD83C), 0}, kIgnored},
    {"AltAndNumberPadGivesItsCharacterOnRelease", {false, kVirtualKeyMenu, u'ñ', 0}, {KeyKind::Character, 0xA4}},
    {"AltReleasedAloneIsNothing", {false, kVirtualKeyMenu, 0, 0}, kIgnored},
};
INSTANTIATE_TEST_SUITE_P(Keys, ConsoleEvent, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleBreakKey, CtrlBreakPressedIsTheBreakAndNothingElseIs) {
  // As Wine's console window reports Ctrl-Break: Ctrl held, no character.
  EXPECT_TRUE(IsBreakKey({true, kVirtualKeyCancel, 0, kLeftCtrlPressed}));
  EXPECT_TRUE(IsBreakKey({true, kVirtualKeyCancel, 0x03, kRightCtrlPressed}));
  EXPECT_FALSE(IsBreakKey({false, kVirtualKeyCancel, 0, kLeftCtrlPressed}));  // its release
  // Ctrl-C is a break only as the console's event, never as a key.
  EXPECT_FALSE(IsBreakKey({true, 'C', 0x03, kLeftCtrlPressed}));
  EXPECT_EQ(KeyFromConsoleEvent({true, kVirtualKeyCancel, 0, kLeftCtrlPressed}), kIgnored);
}

TEST(ConsoleColours, PcAttributeByteAndVgaTable) {
  // The verse scene's tree: green on brown, the one lit background.
  EXPECT_EQ(AttributeOf(Cell{0xB2, 2, 6}), 0x62);
  EXPECT_EQ(AttributeOf(Cell{' ', 15, 0}), 0x0F);
  // The console wants red in the low byte; brown is the VGA's, not dark yellow.
  EXPECT_EQ(ColourRef(kVgaPalette[6]), 0x0055AAu);
  EXPECT_EQ(CharacterOf(Cell{0xB2, 2, 6}), u'▓');
  EXPECT_EQ(CharacterOf(Cell{0x00, 7, 0}), u' ');
}

}  // namespace
}  // namespace frostwhim

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/key_decoder.h"
#include "pc/line_editor.h"
#include "support/recording_console.h"
#include "support/golden_screen.h"

namespace frostwhim {
namespace {

using testing::RowText;

// ---- bytes to keys -------------------------------------------------------

std::string KeysOf(const std::string& bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::string out;
  // One byte may complete no key or more than one. In "\x1b\r" the Esc is held until the next byte
  // shows that no sequence follows, and then both keys are due.
  auto append = [&](const KeyDecoder::Keys& keys) {
    for (int i = 0; i < keys.count; ++i) {
      const Key& key = keys.key[i];
      switch (key.kind) {
        case KeyKind::Character: out += "c" + std::to_string(key.glyph) + " "; break;
        case KeyKind::Backspace: out += "BS "; break;
        case KeyKind::Escape: out += "ESC "; break;
        case KeyKind::Enter: out += "ENTER "; break;
        case KeyKind::EndOfInput: out += "END "; break;
        case KeyKind::Ignored: out += "- "; break;
      }
    }
  };
  for (unsigned char byte : bytes) append(decoder.Feed(byte));
  // Settles what the decoder still holds: a lone Esc becomes the Escape key, and a UTF-8 sequence
  // cut short becomes one ignored key.
  append(decoder.Flush());  // no more bytes came
  return out;
}

struct DecoderCase {
  const char* name;
  std::string bytes;
  const char* keys;
  bool utf8 = true;
};
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class Decoder : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, GivesKeys) { EXPECT_EQ(KeysOf(GetParam().bytes, GetParam().utf8), GetParam().keys); }

const DecoderCase kDecoderCases[] = {
    {"PrintableAscii", "y ~", "c121 c32 c126 "},
    {"BackspaceAsCtrlHAndDel", "\x08\x7f", "BS BS "},
    {"EnterAsCrLfOrCrLf", "\r\n\n", "ENTER - ENTER "},
    {"LoneEscIsTheKeyOnceNoMoreBytesCome", "\x1b", "ESC "},
    {"DoubleEsc", "\x1b\x1b", "ESC ESC "},
    {"ArrowsAreIgnored", "\x1b[A\x1b[D", "- - "},
    {"FunctionAndEditingKeysAreIgnored", "\x1bOP\x1b[15~\x1b[H\x1b[1;5C\x1b[3~", "- - - - - "},
    {"AltWithAKeyIsIgnored", "\x1bx", "- "},
    {"EscThenEnterAtOnceAreBothKeys", "\x1b\r", "ESC ENTER "},
    {"SequenceCutByAControlByteThenThatByte", "\x1b[1\r", "- ENTER "},
    {"Utf8LettersBecomeTheirCodePageBytes", "\xc3\xa9\xc3\xb1\xc3\x91", "c130 c164 c165 "},
    {"BoxDrawingTypedInUtf8", "\xe2\x94\x80", "c196 "},
    {"EmojiTheCodePageLacksIsIgnored", "\xf0\x9f\x8e\x84", "- "},
    {"CodePageGlyphsOfControlCodesAreIgnored", "\xe2\x98\xba\xe2\x8c\x82", "- - "},
    {"InvalidUtf8IsIgnored", "\xff\xfe\x80", "- - - "},
    {"OverlongAndSurrogateFormsAreIgnored", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80", "- - - - "},
    {"BrokenSequenceThenTheNextByte", "\xc3(", "- c40 "},
    {"UnfinishedSequenceAtTheEnd", "a\xe2\x94", "c97 - "},
    {"ControlBytesAreIgnored", std::string("\0\x04\x07\t", 4), "- - - - "},
    {"Latin1WhereTheTerminalIsNotUtf8", "\xe9\xf1", "c130 c164 ", false},
    // What a terminal sends of its own accord: one ignored key each, however
    // its bytes look.
    {"X10MouseClickAndRelease", "y\x1b[M !!\x1b[M#!!", "c121 - - "},
    {"X10MouseReportOfAnyBytes", "\x1b[M\x1b\r\xff\x1b[M\xe2\x94\x80n", "- - c110 "},
    {"X10MouseReportInLatin1", "\x1b[M@\xe9\xf1n", "- c110 ", false},
    {"X10MouseReportCutShort", "\x1b[M !", "- "},
    {"SgrAndUrxvtMouseReports", "\x1b[<0;12;5M\x1b[<0;12;5m\x1b[32;12;5M", "- - - "},
    {"FocusInAndOut", "\x1b[I\x1b[O", "- - "},
    {"PasteMarksAroundPastedText", "\x1b[200~yes\x1b[201~", "- c121 c101 c115 - "},
    {"CursorPositionAndDeviceAttributesReplies", "\x1b[12;40R\x1b[?64;1;22c\x1b[>41;390;0c\x1b[?2004;1$y",
     "- - - - "},
    {"ColourReplyEndedByBel", "\x1b]11;rgb:0000/0000/0000\x07n", "- c110 "},
    {"ColourReplyEndedByStringTerminator", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\n", "- c110 "},
    {"DeviceControlReplies", "\x1bP1$r0m\x1b\\\x1bP>|xterm(390)\x1b\\", "- - "},
    {"TitleReplyInUtf8", "\x1b]lNo\xc3\xabl\x1b\\", "- "},
    {"StringCutByATypedControlThenThatControl", "\x1b]1\r", "- ENTER "},
    {"StringCutByANewSequence", "\x1b]11;rgb\x1b[A\x1b]1\x1b\r", "- ESC ENTER "},
    {"UnfinishedStringAtTheEnd", "\x1b]11;rgb:00", "- "},
};

INSTANTIATE_TEST_SUITE_P(Keys, Decoder, ::testing::ValuesIn(kDecoderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the answer line -------------------------------------------------------

class ListedKeys : public KeySource {
 public:
  explicit ListedKeys(std::vector<Key> keys) : keys_(std::move(keys)) {}
  // Once the list is used up, every further call reports the end of input, so a reader that asks
  // for more gets an answer and does not wait.
  Key NextKey() override {
    ++asked_;
    if (at_ == keys_.size()) return Key{KeyKind::EndOfInput, 0};
    return keys_[at_++];
  }
  std::size_t asked_ = 0;

 private:
  std::vector<Key> keys_;
  std::size_t at_ = 0;
};

// The cast keeps characters above 127 as byte values where char is signed.
Key Ch(char c) { return Key{KeyKind::Character, static_cast<std::uint8_t>(c)}; }
const Key kBs{KeyKind::Backspace, 0};
const Key kEsc{KeyKind::Escape, 0};
const Key kEnter{KeyKind::Enter, 0};
const Key kArrow{KeyKind::Ignored, 0};


// The expected rows carry no trailing blanks, so an untouched prompt is listed without the blank
// that closes it.
struct LineCase {
  const char* name;
  std::vector<Key> keys;
  std::uint8_t answer;
  const char* row9;   // the prompt row as it stands afterwards
  const char* row10;
  int cursorRow;      // after the line end
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class AnswerLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(AnswerLine, EchoesEditsAndAnswers) {
  RecordingConsole console;
  console.MoveCursor(1, 9);
  console.WriteText("Do you want sounds? ");
  ListedKeys keys(GetParam().keys);
  EXPECT_EQ(ReadAnswerLine(console, console.screen(), keys), GetParam().answer);
  EXPECT_EQ(RowText(console.screen(), 9), GetParam().row9);
  EXPECT_EQ(RowText(console.screen(), 10), GetParam().row10);
  EXPECT_EQ(console.screen().CursorColumn(), 1);
  EXPECT_EQ(console.screen().CursorRow(), GetParam().cursorRow);
}

// An empty first line answers 13, but one more line is still read and echoed: its y stands in row
// 10 and the cursor ends in row 11. With no input at all both lines end at once, which also leads
// to row 11.
const LineCase kLineCases[] = {
    {"FirstCharacterCounts", {Ch('y'), Ch('e'), Ch('s'), kEnter}, 'y', "Do you want sounds? yes", "", 10},
    {"BackspaceDeletesOnScreenToo", {Ch('y'), kBs, Ch('n'), kEnter}, 'n', "Do you want sounds? n", "", 10},
    {"BackspacePastTheStartDoesNothing", {kBs, kBs, Ch('Y'), kEnter}, 'Y', "Do you want sounds? Y", "", 10},
    {"EscDeletesAll", {Ch('y'), Ch('e'), Ch('s'), kEsc, Ch('n'), kEnter}, 'n', "Do you want sounds? n", "", 10},
    {"IgnoredKeysInsertNothing", {kArrow, Ch('n'), kArrow, kEnter}, 'n', "Do you want sounds? n", "", 10},
    {"EmptyLineYields13AfterOneMoreLine", {kEnter, Ch('y'), kEnter}, 13, "Do you want sounds?", "y", 11},
    {"EndOfInputEndsTheLine", {Ch('y')}, 'y', "Do you want sounds? y", "", 10},
    {"EmptyInputYields13WithoutWaiting", {}, 13, "Do you want sounds?", "", 11},
};

INSTANTIATE_TEST_SUITE_P(Editor, AnswerLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerLine, HoldsAtMost126CharactersAndBackspaceCrossesTheRowEnd) {
  RecordingConsole console;
  console.MoveCursor(1, 9);
  console.WriteText("Do you want sounds? ");
  // Of 200 letters, 126 are accepted. The prompt takes 20 of the 80 columns, so 60 letters fit in
  // row 9 and 66 go to row 10; the backspace then leaves 65. Had the other 74 been stored, it
  // would have deleted one of those and left the screen's last letter standing.
  std::vector<Key> keys(200, Ch('a'));
  keys.push_back(kBs);  // the 126th, in column 66 of row 10
  keys.push_back(kEnter);
  ListedKeys source(keys);
  EXPECT_EQ(ReadAnswerLine(console, console.screen(), source), 'a');
  EXPECT_EQ(RowText(console.screen(), 9), "Do you want sounds? " + std::string(60, 'a'));
  EXPECT_EQ(RowText(console.screen(), 10), std::string(65, 'a'));
}

TEST(AnswerLine, TypedBytesReachTheScreenOnlyAsAcceptedGlyphs) {
  // Through the recording console's own keyboard: an escape sequence and
  // invalid bytes between the letters leave no trace.
  RecordingConsole console("\x1b[31mn\xff\x01o\x1b]0;title\x07\r");
  console.WriteText(">");
  EXPECT_EQ(console.ReadAnswerChar(), 'n');
  // "]0;title" after Esc, up to the BEL, is a string only a terminal sends.
  EXPECT_EQ(RowText(console.screen(), 1), ">no");
}

}  // namespace
}  // namespace frostwhim

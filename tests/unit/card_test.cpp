// The sender's card: its words as the screen shows them whatever was sent,
// its look cell for cell against golden screens, and the show after it.
#include "base/card.h"

#include <gtest/gtest.h>


#include "base/run_show.h"
#include "pc/utf8.h"
#include "sequence/program.h"
#include "support/golden_screen.h"
#include "support/recording_console.h"

namespace frostwhim {

void PrintTo(const CardWords& words, std::ostream* out) {
  *out << "to \"" << words.to << "\" from \"" << words.from << "\" say";
  for (const std::string& line : words.say) *out << " \"" << line << "\"";
}

namespace {

// Code page 437 bytes written as their glyphs, for readable expectations.
std::string Cp437(std::string_view utf8) {
  std::string bytes;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto c = static_cast<char32_t>(DecodeUtf8(utf8, at));
    bytes += c == '\n' ? '\n' : static_cast<char>(Cp437FromUnicode(c));
  }
  return bytes;
}

TEST(CardText, MapsUntrustedTextToWhatTheScreenCanShow) {
  using namespace std::string_literals;
  const struct {
    std::string sent;
    std::string shown;  // as glyphs; '\n' a line end
  } cases[] = {
      {"Anna", "Anna"},
      {"Zoë, José, Ñandú, Straße", "Zoë, José, Ñandú, Straße"},  // letters the code page has stay
      {"Łódź Škoda Ærø ğ", "Lódz Skoda Æro g"},                    // others take a look-alike
      {"“quoted” — ‘so’…", "\"quoted\" - 'so'."},
      {"Ｗｉｄｅ", "Wide"},
      {"e\xCC\x81t\xC3\xA9", "eté"},  // a combining accent goes, its letter stays
      {"hi 🎄 there 👨‍👩‍👧", "hi ? there ???"},
      {"שלום עליכם", "???? ?????"},
      {"a\u202Eevil\u202C b\u200Bc\uFEFF", "aevil bc"},  // direction overrides, zero widths
      {"nul\0in\x1B[31mside"s, "nulin[31mside"},
      {"bad \xFF\xC3( end", "bad ?" "?( end"},
      {"  many \t  blanks\u00A0\u3000here  ", "many blanks here"},
      {"<script>alert('x')</script>&amp;\"", "<script>alert('x')</script>&amp;\""},
      {"line\r\nnext\rthird\nfourth\u2028fifth", "line\nnext\nthird\nfourth\nfifth"},
      {"\n\n\nfirst\n\n\n\nsecond\n\n", "first\n\nsecond"},
      {"♥ ☺ ♪ ½ °", "♥ ☺ ♪ ½ °"},
  };
  for (const auto& c : cases) EXPECT_EQ(CardTextFrom(c.sent, true), Cp437(c.shown)) << c.sent;
  // In a name a line end is a blank.
  EXPECT_EQ(CardTextFrom("Anna\r\nand Bob\n", false), "Anna and Bob");
  // Whatever is sent, a name holds no line end and no byte 0 (the glyph
  // that stands for a line end, and the blank byte, are shown as "?").
  std::string everything;
  for (int byte = 0; byte < 256; ++byte) everything += static_cast<char>(byte);
  for (char32_t c = 0x80; c < 0x3000; ++c) AppendUtf8(everything, c);
  const std::string name = CardTextFrom(everything, false);
  EXPECT_EQ(name.find('\n'), std::string::npos);
  EXPECT_EQ(name.find('\0'), std::string::npos);
  EXPECT_EQ(CardTextFrom("◙", true), "?");
}

TEST(CardWords, NamesAndMessageCutToTheCardsRoomAtAWord) {
  const std::string longWord(45, 'x');
  const struct {
    const char* what;
    std::string to, from, say;
    CardWords want;
  } cases[] = {
      {"short", "Anna", "Bob", "Merry Christmas!", {"Anna", "Bob", {"Merry Christmas!", "", ""}}},
      {"a name cut at its last whole word",
       "Aunt Margaret and Uncle Bartholomew", "x", "",
       {"Aunt Margaret and Uncle", "x", {"", "", ""}}},
      {"a name of exactly 30", std::string(30, 'n'), "", "", {std::string(30, 'n'), "", {"", "", ""}}},
      {"one word longer than a name, cut where the room ends", longWord, "", "",
       {std::string(30, 'x'), "", {"", "", ""}}},
      {"a message wrapped at its words, the rest left out",
       "", "", "We wish you a merry Christmas, we wish you a merry Christmas, we wish you a merry Christmas "
               "and a happy new year! Good tidings we bring to you and your kin, good tidings for Christmas",
       {"", "", {"We wish you a merry Christmas, we wish you a merry", "Christmas, we wish you a merry Christmas and a happy new",
                 "year! Good tidings we bring to you and your kin, good"}}},
      {"line ends kept, an empty line between",
       "", "", "Dear all,\r\n\r\nsee you soon", {"", "", {"Dear all,", "", "see you soon"}}},
      {"a word longer than a line",
       "", "", std::string(70, 'w') + " end", {"", "", {std::string(60, 'w'), std::string(10, 'w') + " end", ""}}},
      {"none given", "", "", "", {}},
      {"only what cannot be shown", "\x01\x02", "\u200B", "\r\n\t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeCardWords(c.to, c.from, c.say), c.want) << c.what;
  EXPECT_TRUE(MakeCardWords("", "", "").Empty());
  EXPECT_FALSE(MakeCardWords("", "", "hi").Empty());
}

TEST(CardWords, TenThousandCharactersCostTheRoomAndNoMore) {
  std::string many;
  while (many.size() < 10000) many += "snow ";
  const CardWords words = MakeCardWords(many, many, many);
  EXPECT_EQ(words.to, "snow snow snow snow snow snow");
  EXPECT_EQ(words.from.size(), 29u);
  for (const std::string& line : words.say) EXPECT_EQ(line.size(), 59u) << line;  // 12 words a line
  std::string emoji;
  for (int i = 0; i < 10000; ++i) emoji += "😀";
  EXPECT_EQ(MakeCardWords(emoji, "", "").to, std::string(30, '?'));
}

void ExpectMatchesGolden(const TextScreen& screen, const std::string& name) {
  EXPECT_EQ(testing::DifferencesFromGolden(screen, name), "") << name;
}

// The card as an edition shows it: the screen when it is held.
TextScreen CardOnScreen(const CardWords& words) {
  RecordingConsole console;
  TextScreen held;
  bool heldOnce = false;
  RunShowAfterCard(console, words, [&](Console&) {
    held = console.screen();
    heldOnce = true;
    throw BreakRequested{};  // the show itself is not wanted here
  });
  EXPECT_TRUE(heldOnce);
  return held;
}

TEST(Card, MatchesGoldenScreens) {
  const struct {
    const char* golden;
    CardWords words;
  } cases[] = {
      {"card_all_three.txt", MakeCardWords("Anna", "Jörg", "Frohe Weihnachten und ein gutes neues Jahr!")},
      {"card_longest.txt",
       MakeCardWords(std::string(30, 'T'), std::string(30, 'F'),
                     std::string(60, 'a') + "\n" + std::string(60, 'b') + "\n" + std::string(60, 'c'))},
      {"card_from_only.txt", MakeCardWords("", "Grandma", "")},
      {"card_two_lines.txt", MakeCardWords("", "", "Merry Christmas\nfrom all of us")},
      {"card_hostile.txt",
       MakeCardWords("<img src=x onerror=alert(1)>", "\"'); DROP TABLE--", "🎄 שלום\x1B[2J\r\n</script><b>hi</b>")},
  };
  for (const auto& c : cases) ExpectMatchesGolden(CardOnScreen(c.words), c.golden);
}

TEST(Card, HeldThenTheShowExactlyAsWithoutOne) {
  using Kind = ConsoleCall::Kind;
  RecordingConsole plain("y\r");
  ASSERT_EQ(RunShowAfterCard(plain, CardWords{}, [](Console&) { FAIL() << "no card, no hold"; }), kExitShown);
  RecordingConsole bare("y\r");
  RunShow(bare);
  ASSERT_EQ(plain.calls().size(), bare.calls().size());

  RecordingConsole carded("y\r");
  std::size_t callsAtHold = 0;
  ASSERT_EQ(RunShowAfterCard(carded, MakeCardWords("Anna", "Bob", "Hi"),
                             [&](Console& console) {
                               callsAtHold = carded.calls().size();
                               console.Pause(5000);
                             }),
            kExitShown);
  // Nothing of the card's is sounded, and the show after it makes the same
  // calls with the same spacing, all 5 s later.
  ASSERT_GT(callsAtHold, 0u);
  for (std::size_t i = 0; i < callsAtHold; ++i) {
    EXPECT_NE(carded.calls()[i].kind, Kind::ToneOn);
    EXPECT_NE(carded.calls()[i].kind, Kind::ReadAnswerChar);
  }
  const std::size_t showStarts = callsAtHold + 1;  // after the hold's pause
  ASSERT_EQ(carded.calls().size() - showStarts, bare.calls().size());
  for (std::size_t i = 0; i < bare.calls().size(); ++i) {
    const ConsoleCall& want = bare.calls()[i];
    const ConsoleCall& got = carded.calls()[showStarts + i];
    ASSERT_EQ(Describe(got), Describe(want)) << i;
    ASSERT_EQ(got.atMs, want.atMs + 5000) << Describe(want);
  }
  EXPECT_EQ(carded.screen().At(1, 1), bare.screen().At(1, 1));
}

TEST(Card, ABreakOnTheCardEndsTheRun) {
  RecordingConsole console("y\r");
  EXPECT_EQ(RunShowAfterCard(console, MakeCardWords("Anna", "", ""),
                             [&](Console& on) {
                               console.AskForBreak();
                               on.ClearScreen();
                             }),
            kExitBreak);
  for (const ConsoleCall& call : console.calls()) EXPECT_NE(call.kind, ConsoleCall::Kind::ReadAnswerChar);
}

}  // namespace
}  // namespace frostwhim

// The answer's bytes as DOS gives them, from the keyboard or a file, as the
// line editor's keys.
#include "dos/dos_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frostwhim::dos {
namespace {

std::vector<Key> Decode(bool fromKeyboard, const std::string& bytes) {
  DosKeyDecoder decoder(fromKeyboard);
  std::vector<Key> keys;
  for (char byte : bytes) {
    const Key key = decoder.Feed(static_cast<std::uint8_t>(byte));
    if (key.kind != KeyKind::Ignored) keys.push_back(key);
  }
  return keys;
}

constexpr Key Char(char c) { return {KeyKind::Character, static_cast<std::uint8_t>(c)}; }
constexpr Key kEnter{KeyKind::Enter, 0};
constexpr Key kBackspace{KeyKind::Backspace, 0};
constexpr Key kEscape{KeyKind::Escape, 0};

TEST(DosKeys, BytesBecomeTheLineEditorsKeys) {
  struct Case {
    const char* what;
    bool fromKeyboard;
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"text, then Enter", true, "yes\r", {Char('y'), Char('e'), Char('s'), kEnter}},
      {"Backspace and Esc", true, "a\x08\x1b", {Char('a'), kBackspace, kEscape}},
      // An arrow or a function key is a 0 and its scan code; the scan code
      // of F10 (44h, "D") is no letter.
      {"extended keys are nothing", true, std::string("\0D\0Hy", 5), {Char('y')}},
      {"code page 437 as it is", true, "\x82\xE1", {Char('\x82'), Char('\xE1')}},
      {"controls and 127 are nothing", true, "\x01\x03\x7f\x1a", {}},
      {"a file's CR LF is one line end", false, "y\r\n\r\n", {Char('y'), kEnter, kEnter}},
      {"a file's lone LF ends a line", false, "n\n\n", {Char('n'), kEnter, kEnter}},
      // A file has no extended keys: the byte after a 0 is its own.
      {"a file's 0 is only itself", false, std::string("\0D\r", 3), {Char('D'), kEnter}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.fromKeyboard, c.bytes), c.keys) << c.what;
  }
}

// A DOS that does not act on Ctrl-C hands it over as a key: only a Ctrl-C
// typed is the break, not the scan code 03h of an extended key (Ctrl-2 is
// a 0, then 03h) nor a file's byte.
TEST(DosKeys, OnlyACtrlCTypedIsTheBreak) {
  struct Case {
    const char* what;
    bool fromKeyboard;
    std::string before;
    bool isBreak;
  };
  const Case cases[] = {
      {"typed", true, "", true},
      {"typed after a letter", true, "y", true},
      {"the scan code of Ctrl-2", true, std::string("\0", 1), false},
      {"a file's byte", false, "", false},
  };
  for (const Case& c : cases) {
    DosKeyDecoder decoder(c.fromKeyboard);
    for (char byte : c.before) decoder.Feed(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(decoder.IsBreak(0x03), c.isBreak) << c.what;
  }
}

}  // namespace
}  // namespace frostwhim::dos

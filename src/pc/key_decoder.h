// Turns the bytes a terminal sends into the keys the line editor knows.
// Fed bytes and, for a lone Esc, told when no more bytes came; so the tests
// drive it without a terminal or a clock. What a terminal sends of its own
// accord (mouse reports, focus changes, paste marks, late answers to an
// earlier program's questions) is taken whole and is no key.
#pragma once

#include <cstdint>

namespace frostwhim {

enum class KeyKind : std::uint8_t { Character, Backspace, Escape, Enter, EndOfInput, Ignored };

struct Key {
  KeyKind kind = KeyKind::Ignored;
  std::uint8_t glyph = 0;  // the code page 437 byte, for Character
  friend bool operator==(const Key&, const Key&) = default;
};

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8; otherwise bytes of 128 and up are taken
  // as Latin-1.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Up to two keys come out of one byte (a broken sequence, then the byte).
  struct Keys {
    Key key[2];
    int count = 0;
  };
  Keys Feed(std::uint8_t byte);
  // No byte followed within the wait: a pending Esc is the Esc key, an
  // unfinished sequence is dropped.
  Keys Flush();
  // An Esc or an unfinished sequence is waiting for more bytes.
  bool Pending() const { return state_ != State::Ground; }

 private:
  enum class State : std::uint8_t {
    Ground, Escape, ControlSequence, SingleShift, Utf8,
    MouseReport,   // the three bytes of an X10 mouse report, after Esc [ M
    String,        // a terminal's answer as a string (Esc ] ..., Esc P ...), to its end
    StringEscape,  // an Esc in such a string: its end, if a backslash follows
  };
  void FeedGround(std::uint8_t byte, Keys& out);
  void FeedEscape(std::uint8_t byte, Keys& out);
  static void Add(Keys& out, Key key) { out.key[out.count++] = key; }
  static Key CharacterFor(long codePoint);

  bool utf8_;
  State state_ = State::Ground;
  bool lastWasCarriageReturn_ = false;
  int sequenceLength_ = 0;  // also the bytes of a mouse report still to come
  int utf8Remaining_ = 0;
  long utf8Value_ = 0;
  long utf8Smallest_ = 0;
};

}  // namespace frostwhim

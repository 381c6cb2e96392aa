#include "pc/key_decoder.h"

#include "pc/cp437.h"

namespace frostwhim {
namespace {
constexpr std::uint8_t kEsc = 0x1B;
// Longer control sequences than this are not keys; give up on them.
constexpr int kLongestSequence = 32;
}  // namespace

Key KeyDecoder::CharacterFor(long codePoint) {
  const int glyph = Cp437FromUnicode(static_cast<char32_t>(codePoint));
  // Only codes 32 and up are text; the code page's glyphs for control codes
  // (and 127) stay out, so nothing typed can turn into a control byte.
  if (glyph < 0x20 || glyph == 0x7F) return Key{KeyKind::Ignored, 0};
  return Key{KeyKind::Character, static_cast<std::uint8_t>(glyph)};
}

KeyDecoder::Keys KeyDecoder::Feed(std::uint8_t byte) {
  Keys out;
  switch (state_) {
    case State::Ground:
      FeedGround(byte, out);
      break;
    case State::Escape:
      if (byte == '[') {
        state_ = State::ControlSequence;
        sequenceLength_ = 0;
      } else if (byte == 'O') {
        state_ = State::SingleShift;
      } else if (byte == kEsc) {
        Add(out, Key{KeyKind::Escape, 0});  // the first Esc was a key of its own
      } else if (byte < 0x20 || byte == 0x7F) {
        // Esc, then Enter or Backspace typed at once: both keys count.
        state_ = State::Ground;
        Add(out, Key{KeyKind::Escape, 0});
        FeedGround(byte, out);
      } else {
        // Alt with a key: neither text nor an editing key.
        state_ = State::Ground;
        Add(out, Key{KeyKind::Ignored, 0});
      }
      break;
    case State::ControlSequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;  // an arrow, function or editing key
        Add(out, Key{KeyKind::Ignored, 0});
      } else if (byte < 0x20 || byte > 0x7E || ++sequenceLength_ > kLongestSequence) {
        state_ = State::Ground;
        Add(out, Key{KeyKind::Ignored, 0});
        FeedGround(byte, out);
      }
      break;
    case State::SingleShift:
      state_ = State::Ground;
      Add(out, Key{KeyKind::Ignored, 0});
      if (byte < 0x20 || byte > 0x7E) FeedGround(byte, out);
      break;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::Ground;
        Add(out, Key{KeyKind::Ignored, 0});
        FeedGround(byte, out);
        break;
      }
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Remaining_ == 0) {
        state_ = State::Ground;
        const bool valid = utf8Value_ >= utf8Smallest_ && utf8Value_ <= 0x10FFFF &&
                           !(utf8Value_ >= 0xD800 && utf8Value_ < 0xE000);
        Add(out, valid ? CharacterFor(utf8Value_) : Key{KeyKind::Ignored, 0});
      }
      break;
  }
  return out;
}

void KeyDecoder::FeedGround(std::uint8_t byte, Keys& out) {
  const bool afterCarriageReturn = lastWasCarriageReturn_;
  lastWasCarriageReturn_ = byte == '\r';
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == '\r') {
    Add(out, Key{KeyKind::Enter, 0});
  } else if (byte == '\n') {
    // A CR LF pair is one line end.
    Add(out, Key{afterCarriageReturn ? KeyKind::Ignored : KeyKind::Enter, 0});
  } else if (byte == 0x08 || byte == 0x7F) {
    Add(out, Key{KeyKind::Backspace, 0});
  } else if (byte < 0x20) {
    Add(out, Key{KeyKind::Ignored, 0});
  } else if (byte < 0x80) {
    Add(out, Key{KeyKind::Character, byte});
  } else if (!utf8_) {
    Add(out, CharacterFor(byte));  // Latin-1
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8Smallest_ = utf8Remaining_ == 3 ? 0x10000 : utf8Remaining_ == 2 ? 0x800 : 0x80;
    utf8Value_ = byte & (0x3F >> utf8Remaining_);
  } else {
    Add(out, Key{KeyKind::Ignored, 0});
  }
}

KeyDecoder::Keys KeyDecoder::Flush() {
  Keys out;
  if (state_ == State::Escape) Add(out, Key{KeyKind::Escape, 0});
  else if (state_ != State::Ground) Add(out, Key{KeyKind::Ignored, 0});
  state_ = State::Ground;
  return out;
}

}  // namespace frostwhim

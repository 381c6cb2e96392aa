#include "pc/key_decoder.h"

#include "pc/cp437.h"

namespace frostwhim {
namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
// Longer control sequences than this are not keys; give up on them.
constexpr int kLongestSequence = 32;
// An X10 mouse report: Esc [ M, then the button and the column and row, a
// byte each, any value at all.
constexpr int kMouseReportBytes = 3;

// What follows Esc to open a string that only a terminal sends: an
// operating system command's answer (colours, the title), a device control
// string's (settings, capabilities), and the rarer three.
bool OpensString(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}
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
      FeedEscape(byte, out);
      break;
    case State::ControlSequence:
      if (byte == 'M' && sequenceLength_ == 0) {
        // Esc [ M alone is a mouse report (the line deletion it also names
        // is sent to a terminal, never by one); its three bytes are no text.
        state_ = State::MouseReport;
        sequenceLength_ = kMouseReportBytes;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        // An arrow, function or editing key, or a report: the position of
        // the cursor, a focus change, a paste's start or end, an SGR mouse
        // report. A pasted text between its marks is typed text.
        state_ = State::Ground;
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
    case State::MouseReport:
      if (--sequenceLength_ == 0) {
        state_ = State::Ground;
        Add(out, Key{KeyKind::Ignored, 0});
      }
      break;
    case State::String:
      if (byte == kEsc) {
        state_ = State::StringEscape;
      } else if (byte == kBel) {
        state_ = State::Ground;  // the end of an operating system command
        Add(out, Key{KeyKind::Ignored, 0});
      } else if (byte < 0x20 || byte == 0x7F) {
        // A terminal's answer holds no control bytes: this one was typed
        // (Alt with "]" or "P", then Enter), and counts.
        state_ = State::Ground;
        Add(out, Key{KeyKind::Ignored, 0});
        FeedGround(byte, out);
      }
      break;
    case State::StringEscape:
      if (byte == '\\') {
        state_ = State::Ground;  // the string's end
        Add(out, Key{KeyKind::Ignored, 0});
      } else {
        FeedEscape(byte, out);  // a new sequence cuts the string short
      }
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

void KeyDecoder::FeedEscape(std::uint8_t byte, Keys& out) {
  if (byte == '[') {
    state_ = State::ControlSequence;
    sequenceLength_ = 0;
  } else if (byte == 'O') {
    state_ = State::SingleShift;
  } else if (OpensString(byte)) {
    state_ = State::String;
  } else if (byte == kEsc) {
    state_ = State::Escape;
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

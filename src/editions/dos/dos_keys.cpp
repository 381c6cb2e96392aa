#include "dos/dos_keys.h"

namespace frostwhim::dos {

Key DosKeyDecoder::Feed(std::uint8_t byte) {
  const bool afterCarriageReturn = afterCarriageReturn_;
  afterCarriageReturn_ = false;
  if (scanCodeNext_) {
    scanCodeNext_ = false;  // an arrow, a function key, Alt with a key
    return {KeyKind::Ignored, 0};
  }
  switch (byte) {
    case 0:
      scanCodeNext_ = fromKeyboard_;
      return {KeyKind::Ignored, 0};
    case '\r':
      afterCarriageReturn_ = true;
      return {KeyKind::Enter, 0};
    case '\n':
      // A CR LF pair is one line end.
      return {afterCarriageReturn ? KeyKind::Ignored : KeyKind::Enter, 0};
    case 0x08:
      return {KeyKind::Backspace, 0};
    case 0x1B:
      return {KeyKind::Escape, 0};
    default:
      // Only codes 32 and up are text; 127 (Ctrl-Backspace) is not either,
      // so nothing typed turns into a control byte.
      if (byte < 0x20 || byte == 0x7F) return {KeyKind::Ignored, 0};
      return {KeyKind::Character, byte};
  }
}

}  // namespace frostwhim::dos

// The bytes DOS reads for the answer as the line editor's keys: from the
// keyboard (code page 437 already, an extended key as a 0 and its scan
// code) or from a file the answer was redirected from (a line ends in CR,
// LF or both). Pure, so its tests run on Linux.
#pragma once

#include <cstdint>

#include "pc/key_decoder.h"

namespace frostwhim::dos {

class DosKeyDecoder {
 public:
  explicit DosKeyDecoder(bool fromKeyboard) : fromKeyboard_(fromKeyboard) {}
  Key Feed(std::uint8_t byte);
  // A Ctrl-C typed (not the scan code of an extended key, nor a file's
  // byte): the break, where DOS handed it over instead of acting on it.
  bool IsBreak(std::uint8_t byte) const { return fromKeyboard_ && !scanCodeNext_ && byte == 0x03; }

 private:
  bool fromKeyboard_;
  bool scanCodeNext_ = false;
  bool afterCarriageReturn_ = false;
};

}  // namespace frostwhim::dos

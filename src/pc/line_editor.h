// The answer line at the sound prompt: typed keys are echoed through the
// console, Backspace and Esc edit, Enter ends the line.
#pragma once

#include <cstdint>

#include "pc/console.h"
#include "pc/key_decoder.h"
#include "pc/text_screen.h"

namespace frostwhim {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is there; EndOfInput once the input has ended.
  virtual Key NextKey() = 0;
};

inline constexpr int kLongestAnswer = 126;

// Reads a line and gives its first character; for an empty line, reads and
// discards one more line and gives 13. `screen` is the model that `echo`
// writes to, so that Backspace knows where the last character stands.
std::uint8_t ReadAnswerLine(Console& echo, const TextScreen& screen, KeySource& keys);

}  // namespace frostwhim

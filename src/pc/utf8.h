// UTF-8 out, for the editions whose screens and streams take Unicode text.
#pragma once

#include <string>

namespace frostwhim {

// Appends the UTF-8 form of a character of the Basic Multilingual Plane
// (every code page 437 glyph is one).
inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace frostwhim

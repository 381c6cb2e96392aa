// How the text screen's cells go into a Windows console: the PC's attribute
// byte and its 16 colours as the VGA showed them. A console numbers its
// colours as the PC did (blue 1, green 2, red 4, bright 8), so the byte goes
// in unchanged; the colours are the VGA's own (kVgaPalette). Pure.
#pragma once

#include <array>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/text_screen.h"
#include "pc/vga.h"

namespace frostwhim {

// Foreground in the low four bits, background in the next three; the top bit
// (blinking on the PC) is never set, as the show's backgrounds are 0 to 7.
constexpr std::uint16_t AttributeOf(const Cell& cell) {
  return static_cast<std::uint16_t>((cell.foreground & 0x0F) | (cell.background & 0x07) << 4);
}

// The glyph as the console takes it, UTF-16.
constexpr char16_t CharacterOf(const Cell& cell) { return static_cast<char16_t>(kCp437ToUnicode[cell.glyph]); }

// A console colour table entry: red in the low byte, then green, then blue.
constexpr std::uint32_t ColourRef(const VgaRgb& rgb) {
  return static_cast<std::uint32_t>(rgb.red) | static_cast<std::uint32_t>(rgb.green) << 8 |
         static_cast<std::uint32_t>(rgb.blue) << 16;
}

}  // namespace frostwhim

// How the text screen's cells go into a Windows console: the PC's attribute
// byte and its 16 colours as the VGA showed them. A console numbers its
// colours as the PC did (blue 1, green 2, red 4, bright 8), so the byte goes
// in unchanged. Pure.
#pragma once

#include <array>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/text_screen.h"

namespace frostwhim {

// Foreground in the low four bits, background in the next three; the top bit
// (blinking on the PC) is never set, as the show's backgrounds are 0 to 7.
constexpr std::uint16_t AttributeOf(const Cell& cell) {
  return static_cast<std::uint16_t>((cell.foreground & 0x0F) | (cell.background & 0x07) << 4);
}

// The glyph as the console takes it, UTF-16.
constexpr char16_t CharacterOf(const Cell& cell) { return static_cast<char16_t>(kCp437ToUnicode[cell.glyph]); }

// A console colour table entry: red in the low byte, then green, then blue.
constexpr std::uint32_t ColourRef(std::uint32_t rgb) {
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// The VGA's 16 text colours (as 0xRRGGBB), by PC colour number. Brown is the
// VGA's own, not dark yellow: its green is halved.
inline constexpr std::array<std::uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace frostwhim

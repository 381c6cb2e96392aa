// The PC's text screen as its VGA drew it: 80 x 25 character cells of 9 x 16
// dots (720 x 400), the 16 colours, the 9-dot font and the blinking underline
// cursor. Pure: the page, the video and the README pictures all paint from it,
// so they show the same pixels.
#pragma once

#include <array>
#include <cstdint>

#include "pc/text_screen.h"

namespace frostwhim {

inline constexpr int kVgaCellWidth = 9;
inline constexpr int kVgaCellHeight = 16;
inline constexpr int kVgaWidth = kScreenColumns * kVgaCellWidth;   // 720
inline constexpr int kVgaHeight = kScreenRows * kVgaCellHeight;    // 400

// 720 x 400 dots were shown on a 4:3 monitor, so a dot is 20 % taller than it
// is wide: (4 / 3) / (720 / 400) = 20 / 27 wide for every 1 high.
inline constexpr int kVgaDotAspectWidth = 20;
inline constexpr int kVgaDotAspectHeight = 27;

struct VgaRgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const VgaRgb&, const VgaRgb&) = default;
};

// The colours the VGA's default palette gives the 16 text colours (its DAC
// holds six bits a primary: 0x2A and 0x3F shown as 0xAA and 0xFF; brown is
// the one colour with green halved).
inline constexpr std::array<VgaRgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light gray
    {0x55, 0x55, 0x55},  // 8 dark gray
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// A glyph's 16 scan lines from the top; in each, dot x (0 to 8, left to
// right) is bit 8 - x. The line-drawing glyphs fill the ninth dot, so boxes
// join across cells.
using VgaGlyph = std::array<std::uint16_t, kVgaCellHeight>;
const VgaGlyph& VgaGlyphFor(std::uint8_t cp437);
inline bool VgaDotLit(std::uint8_t cp437, int x, int y) {
  return (VgaGlyphFor(cp437)[y] >> (kVgaCellWidth - 1 - x)) & 1u;
}

// The text cursor is an underline on scan lines 13 and 14 of its cell, in the
// foreground colour of that cell. It blinks by itself, 8 frames on and 8 off
// at the 70 Hz refresh of this mode: a period of 16 / 70 s.
inline constexpr int kVgaCursorFirstLine = 13;
inline constexpr int kVgaCursorLastLine = 14;
inline constexpr double kVgaCursorBlinkPeriodMs = 16 * 1000.0 / 70;
// Whether the blinking cursor is shown `ms` after the screen was switched on.
bool VgaCursorLitAt(double ms);

// The whole screen as palette indices (0 to 15), kVgaWidth a line, top line
// first; the cursor drawn where it stands when `cursorLit`.
using VgaFrame = std::array<std::uint8_t, kVgaWidth * kVgaHeight>;
void RenderVgaFrame(const TextScreen& screen, bool cursorLit, VgaFrame& out);
// One cell into a frame of `stride` dots a line, its top left at `out`.
void RenderVgaCell(const Cell& cell, bool cursorHere, std::uint8_t* out, int stride);

}  // namespace frostwhim

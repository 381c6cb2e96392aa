#include "terminal/palette.h"

#include <array>

#include "pc/vga.h"

namespace frostwhim {
namespace {

// Entries of the xterm 256-colour palette closest to the PC's own colours.
// Black is the cube's 16 rather than 0, and white 231 rather than 15, because
// users retheme the first sixteen entries; brown is the PC's dark orange-brown
// (175,95,0), not yellow.
constexpr std::array<int, 16> kNearest256 = {
    16,   // black (0,0,0)
    19,   // blue (0,0,175)
    34,   // green (0,175,0)
    37,   // cyan (0,175,175)
    124,  // red (175,0,0)
    127,  // magenta (175,0,175)
    130,  // brown (175,95,0)
    248,  // light gray (168,168,168)
    240,  // dark gray (88,88,88)
    63,   // light blue (95,95,255)
    83,   // light green (95,255,95)
    87,   // light cyan (95,255,255)
    203,  // light red (255,95,95)
    207,  // light magenta (255,95,255)
    227,  // yellow (255,255,95)
    231,  // white (255,255,255)
};

// The PC's own colours, as its VGA shows them, for terminals that take
// red-green-blue values. Black goes out as #010101: direct-colour
// descriptions send the numbers 0 to 7 as the terminal's first eight
// palette entries, which users retheme, so #000000 would go out as palette
// entry 0.
constexpr int DirectColourOf(int pcColour) {
  const VgaRgb& vga = kVgaPalette[pcColour];
  const int rgb = vga.red << 16 | vga.green << 8 | vga.blue;
  return rgb == 0 ? 0x010101 : rgb;
}

// The PC counts blue, green, red in its bits; ANSI counts red, green, blue.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

ColourDepth DepthForColours(int terminalColours, bool rgb) {
  // Eight bits a primary, the layout of every direct-colour description in
  // terminfo; any other count is read as a palette.
  if (rgb && terminalColours >= 0x1000000) return ColourDepth::Direct;
  if (terminalColours >= 256) return ColourDepth::Palette256;
  if (terminalColours >= 16) return ColourDepth::Sixteen;
  if (terminalColours >= 8) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

TerminalColour ForegroundFor(ColourDepth depth, int pcColour) {
  pcColour &= 0x0F;
  const int base = kAnsiOrder[pcColour & 7];
  const bool bright = pcColour >= 8;
  switch (depth) {
    case ColourDepth::Direct: return {DirectColourOf(pcColour), false, false};
    case ColourDepth::Palette256: return {kNearest256[pcColour], false, false};
    case ColourDepth::Sixteen: return {base + (bright ? 8 : 0), false, false};
    case ColourDepth::Eight: return {base, bright, false};
    case ColourDepth::Mono: break;
  }
  return {-1, bright, false};
}

int BackgroundFor(ColourDepth depth, int pcColour) {
  pcColour &= 0x07;
  if (depth == ColourDepth::Direct) return DirectColourOf(pcColour);
  if (depth == ColourDepth::Palette256) return kNearest256[pcColour];
  if (depth == ColourDepth::Mono) return -1;
  return kAnsiOrder[pcColour];
}

TerminalColour MonoAttributesFor(int pcForeground, int pcBackground) {
  return {-1, (pcForeground & 0x0F) >= 8, (pcBackground & 0x07) != 0};
}

GlyphFallback FallbackFor(std::uint8_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return {false, static_cast<char>(glyph)};
  // Box drawing, 0xB0 to 0xDF, as the terminal's line-drawing set: single and
  // double lines look alike there.
  static constexpr char kBoxes[] =
      "aah"         // B0 light, medium shade; B2 dark shade
      "xuuukkuxkjjjk"   // B3 to BF
      "mvwtqnttmlvwtqnv"  // C0 to CF
      "vwwmmllnnjl"     // D0 to DA
      "0000a";          // DB to DF: blocks
  if (glyph >= 0xB0 && glyph <= 0xDF) return {true, kBoxes[glyph - 0xB0]};
  // Accented letters and signs, 0x80 to 0xAF, as their plain letters.
  static constexpr char kLatin[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?++24!<>";
  if (glyph >= 0x80 && glyph <= 0xAF) return {false, kLatin[glyph - 0x80]};
  if (glyph == 0x00 || glyph == 0xFF) return {false, ' '};
  if (glyph == 0xFE) return {true, '0'};
  return {false, '?'};
}

char PlainLookAlike(std::uint8_t glyph) {
  const GlyphFallback fallback = FallbackFor(glyph);
  if (!fallback.lineDrawing) return fallback.ascii;
  switch (fallback.ascii) {
    case 'q': return '-';
    case 'x': return '|';
    case 'a': case 'h': case '0': return '#';
    default: return '+';
  }
}

}  // namespace frostwhim

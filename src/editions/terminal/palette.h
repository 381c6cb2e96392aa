// How the PC's 16 text colours and its glyphs are shown on a given terminal.
// Pure functions of what the terminal offers, so each choice can be tested
// without one.
#pragma once

#include <cstdint>

namespace frostwhim {

enum class ColourDepth : std::uint8_t { Mono, Eight, Sixteen, Palette256, Direct };

// `terminalColours` and `rgb` are what terminfo reports: the colour count and
// whether colour numbers are red-green-blue values (its RGB capability).
ColourDepth DepthForColours(int terminalColours, bool rgb);

struct TerminalColour {
  // terminal colour number (on a direct-colour terminal 0xRRGGBB); -1 on a
  // terminal without colours
  int index;
  bool bold;  // brightness that the terminal's colours cannot give
  bool reverse;  // on a monochrome terminal, a lit background
};

TerminalColour ForegroundFor(ColourDepth depth, int pcColour);
int BackgroundFor(ColourDepth depth, int pcColour);
// The attributes a monochrome terminal uses for a cell.
TerminalColour MonoAttributesFor(int pcForeground, int pcBackground);

// What to draw for a code page 437 glyph where the terminal cannot show
// Unicode: a line-drawing character, named by its terminfo letter (q, x,
// l, ...), or a plain ASCII look-alike.
struct GlyphFallback {
  bool lineDrawing;
  char ascii;  // the ACS letter when lineDrawing, else the look-alike
};
GlyphFallback FallbackFor(std::uint8_t glyph);
// A plain ASCII character for a glyph, where not even the line-drawing set
// is to be had: plain text in a locale that is not UTF-8.
char PlainLookAlike(std::uint8_t glyph);

}  // namespace frostwhim

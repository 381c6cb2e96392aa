#include "terminal/palette.h"

#include <gtest/gtest.h>

#include "pc/vga.h"

namespace frostwhim {
namespace {

TEST(Palette, DepthFollowsWhatTerminfoReports) {
  struct Case {
    int colours;
    bool rgb;
    ColourDepth depth;
  };
  const Case cases[] = {
      {-1, false, ColourDepth::Mono},
      {8, false, ColourDepth::Eight},
      {8, true, ColourDepth::Eight},
      {16, false, ColourDepth::Sixteen},
      {88, false, ColourDepth::Sixteen},
      {256, false, ColourDepth::Palette256},
      {256, true, ColourDepth::Palette256},  // too few numbers for 8 bits a primary
      {0x1000000, false, ColourDepth::Palette256},  // many colours, but numbered as a palette
      {0x1000000, true, ColourDepth::Direct},  // xterm-direct and its kin
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DepthForColours(c.colours, c.rgb), c.depth) << c.colours << " rgb " << c.rgb;
  }
}

struct Rgb {
  int red, green, blue;
};

int DistanceSquared(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

Rgb Vga(int pcColour) {
  const VgaRgb& vga = kVgaPalette[pcColour];
  return {vga.red, vga.green, vga.blue};
}

Rgb Unpacked(int rgb) { return {rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}; }

// xterm's 256-colour palette past the sixteen entries users retheme: the
// 6 x 6 x 6 cube, then 24 grays.
Rgb Xterm256(int index) {
  if (index >= 232) {
    const int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

// An ANSI colour as a VGA text console shows it (the Linux console's own
// colours): bit 0 red, 1 green, 2 blue, 3 bright; the dark colours at two
// thirds, the bright a third higher, and the dark yellow the VGA's brown.
Rgb AnsiOnVgaConsole(int slot) {
  const int off = slot & 8 ? 0x55 : 0x00, on = slot & 8 ? 0xFF : 0xAA;
  Rgb rgb{slot & 1 ? on : off, slot & 2 ? on : off, slot & 4 ? on : off};
  if (slot == 3) rgb.green = 0x55;
  return rgb;
}

// The entry of `first` to `last` nearest to `target` under `colourOf`.
template <typename ColourOf>
int Nearest(Rgb target, int first, int last, ColourOf colourOf) {
  int best = first;
  for (int index = first + 1; index <= last; ++index) {
    if (DistanceSquared(colourOf(index), target) < DistanceSquared(colourOf(best), target)) best = index;
  }
  return best;
}

TEST(Palette, DirectColourIsThePcsOwnButNeverAPaletteNumber) {
  for (int pc = 0; pc < 16; ++pc) {
    const TerminalColour colour = ForegroundFor(ColourDepth::Direct, pc);
    // Within a step of each primary (black goes out as #010101), and never
    // 0 to 7, which a direct-colour terminal reads as its themed entries.
    EXPECT_LE(DistanceSquared(Unpacked(colour.index), Vga(pc)), 3) << pc;
    EXPECT_GT(colour.index, 7) << pc;
    EXPECT_FALSE(colour.bold) << pc;
    if (pc < 8) {
      EXPECT_EQ(BackgroundFor(ColourDepth::Direct, pc), colour.index) << pc;
    }
  }
}

TEST(Palette, On256ColoursEachPcColourIsTheNearestUnthemedEntry) {
  for (int pc = 0; pc < 16; ++pc) {
    const TerminalColour colour = ForegroundFor(ColourDepth::Palette256, pc);
    ASSERT_GE(colour.index, 16) << pc;
    ASSERT_LE(colour.index, 255) << pc;
    // A tie would do as well; the distance is what counts.
    const int nearest = Nearest(Vga(pc), 16, 255, Xterm256);
    EXPECT_EQ(DistanceSquared(Xterm256(colour.index), Vga(pc)), DistanceSquared(Xterm256(nearest), Vga(pc)))
        << pc << " went out as " << colour.index << ", nearest is " << nearest;
    EXPECT_FALSE(colour.bold) << pc;
    // Black as the cube's, never the terminal's default: a light-background
    // terminal still shows it black.
    if (pc < 8) {
      EXPECT_EQ(BackgroundFor(ColourDepth::Palette256, pc), colour.index) << pc;
    }
  }
}

// On 16 and 8 colours the terminal's own palette decides; the mapping holds
// each PC colour to the ANSI colour of its hue and brightness, so that a
// terminal with a VGA console's colours shows the PC's exactly. On 8, the
// bright ones go out as their dark twin in bold.
TEST(Palette, On16And8ColoursEachPcColourIsTheNearestAnsiColour) {
  for (int pc = 0; pc < 16; ++pc) {
    const int nearest = Nearest(Vga(pc), 0, 15, AnsiOnVgaConsole);
    EXPECT_EQ(DistanceSquared(AnsiOnVgaConsole(nearest), Vga(pc)), 0) << pc;
    const TerminalColour sixteen = ForegroundFor(ColourDepth::Sixteen, pc);
    EXPECT_EQ(sixteen.index, nearest) << pc;
    EXPECT_FALSE(sixteen.bold) << pc;
    const TerminalColour eight = ForegroundFor(ColourDepth::Eight, pc);
    EXPECT_LT(eight.index, 8) << pc;
    EXPECT_EQ(eight.index + (eight.bold ? 8 : 0), nearest) << pc;
    if (pc < 8) {
      EXPECT_EQ(BackgroundFor(ColourDepth::Sixteen, pc), nearest) << pc;
      EXPECT_EQ(BackgroundFor(ColourDepth::Eight, pc), nearest) << pc;
    }
  }
}

TEST(Palette, MonochromeUsesBoldAndReverse) {
  EXPECT_TRUE(MonoAttributesFor(15, 0).bold);
  EXPECT_FALSE(MonoAttributesFor(7, 0).reverse);
  EXPECT_TRUE(MonoAttributesFor(2, 2).reverse);  // the tree's blanks still show
}

TEST(Palette, GlyphFallbacksNeverSendAControlByte) {
  for (int glyph = 0; glyph < 256; ++glyph) {
    const GlyphFallback fallback = FallbackFor(static_cast<std::uint8_t>(glyph));
    EXPECT_GE(fallback.ascii, 0x20) << glyph;
    EXPECT_LT(fallback.ascii, 0x7F) << glyph;
  }
  EXPECT_EQ(FallbackFor(0xC4).ascii, 'q');  // ─
  EXPECT_EQ(FallbackFor(0xB3).ascii, 'x');  // │
  EXPECT_EQ(FallbackFor(0xD5).ascii, 'l');  // ╒
  EXPECT_TRUE(FallbackFor(0xC1).lineDrawing);
  EXPECT_EQ(FallbackFor(0x82).ascii, 'e');  // é
}

}  // namespace
}  // namespace frostwhim

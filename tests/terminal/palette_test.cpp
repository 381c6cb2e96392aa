#include "terminal/palette.h"

#include <gtest/gtest.h>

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

struct ColourCase {
  int pc;
  int rgb, on256, on16, on8;
  bool boldOn8;
};

// PC order is blue-green-red; ANSI is red-green-blue. Direct colour gets the
// VGA's own values, black as #010101 (0 to 7 would be palette entries there).
const ColourCase kColours[] = {
    {0, 0x010101, 16, 0, 0, false},  {1, 0x0000AA, 19, 4, 4, false},  {2, 0x00AA00, 34, 2, 2, false},
    {3, 0x00AAAA, 37, 6, 6, false},  {4, 0xAA0000, 124, 1, 1, false}, {5, 0xAA00AA, 127, 5, 5, false},
    {6, 0xAA5500, 130, 3, 3, false}, {7, 0xAAAAAA, 248, 7, 7, false}, {8, 0x555555, 240, 8, 0, true},
    {9, 0x5555FF, 63, 12, 4, true},  {10, 0x55FF55, 83, 10, 2, true}, {11, 0x55FFFF, 87, 14, 6, true},
    {12, 0xFF5555, 203, 9, 1, true}, {13, 0xFF55FF, 207, 13, 5, true}, {14, 0xFFFF55, 227, 11, 3, true},
    {15, 0xFFFFFF, 231, 15, 7, true},
};

TEST(Palette, PcColoursOnEachDepth) {
  for (const ColourCase& c : kColours) {
    EXPECT_EQ(ForegroundFor(ColourDepth::Direct, c.pc).index, c.rgb) << c.pc;
    EXPECT_FALSE(ForegroundFor(ColourDepth::Direct, c.pc).bold) << c.pc;
    if (c.pc < 8) {
      EXPECT_EQ(BackgroundFor(ColourDepth::Direct, c.pc), c.rgb) << c.pc;
    }
    EXPECT_EQ(ForegroundFor(ColourDepth::Palette256, c.pc).index, c.on256) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Sixteen, c.pc).index, c.on16) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Eight, c.pc).index, c.on8) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Eight, c.pc).bold, c.boldOn8) << c.pc;
    EXPECT_FALSE(ForegroundFor(ColourDepth::Sixteen, c.pc).bold) << c.pc;
  }
}

TEST(Palette, BrownIsBrownAndBlackIsSentExplicitly) {
  // 130 is (175,95,0); the 16-colour "yellow" slots would be 3, 11 or 178+.
  EXPECT_EQ(ForegroundFor(ColourDepth::Palette256, 6).index, 130);
  // Never the terminal's default (-1): a light-background terminal still
  // shows black.
  EXPECT_EQ(BackgroundFor(ColourDepth::Palette256, 0), 16);
  EXPECT_EQ(BackgroundFor(ColourDepth::Sixteen, 0), 0);
  EXPECT_EQ(BackgroundFor(ColourDepth::Eight, 2), 2);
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

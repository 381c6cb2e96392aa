/*
 * Pins how PC colours and glyph bytes are mapped for terminals of differing ability. A colour
 * count selects a depth, and the depth decides which colour number stands for a PC colour and
 * whether bold must help. One table drives the foreground checks, while single values cover
 * backgrounds, monochrome and the glyph fallbacks.
 */
#include "console/palette.h"

#include <gtest/gtest.h>

namespace frostwhim {
namespace {

TEST(Palette, DepthFollowsTheTerminalsColourCount) {
  EXPECT_EQ(DepthForColours(-1), ColourDepth::Mono);
  EXPECT_EQ(DepthForColours(8), ColourDepth::Eight);
  EXPECT_EQ(DepthForColours(16), ColourDepth::Sixteen);
  // A count between two depths takes the lower one, so 88 colours are used as sixteen.
  EXPECT_EQ(DepthForColours(88), ColourDepth::Sixteen);
  EXPECT_EQ(DepthForColours(256), ColourDepth::Palette256);
}

// One PC colour and the numbers expected for it. PC 14 is binary 1110: swapping the red and blue
// bits turns 110 into 011, or 3. Sixteen colours add 8 for brightness, giving 11, while eight
// colours keep 3 and set bold.
struct ColourCase {
  int pc;
  int on256, on16, on8;
  bool boldOn8;
};

// PC order is blue-green-red; ANSI is red-green-blue.
const ColourCase kColours[] = {
    {0, 16, 0, 0, false},    {1, 19, 4, 4, false},   {2, 34, 2, 2, false},    {4, 124, 1, 1, false},
    {6, 130, 3, 3, false},   {7, 248, 7, 7, false},  {8, 240, 8, 0, true},    {14, 227, 11, 3, true},
    {15, 231, 15, 7, true},
};

TEST(Palette, PcColoursOnEachDepth) {
  for (const ColourCase& c : kColours) {
    EXPECT_EQ(ForegroundFor(ColourDepth::Palette256, c.pc).index, c.on256) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Sixteen, c.pc).index, c.on16) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Eight, c.pc).index, c.on8) << c.pc;
    EXPECT_EQ(ForegroundFor(ColourDepth::Eight, c.pc).bold, c.boldOn8) << c.pc;
    // With sixteen colours the number itself carries the brightness, so bold must stay off.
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
  // The letters q, x and l are the VT100 line-drawing codes for a horizontal line, a vertical line
  // and an upper left corner.
  EXPECT_EQ(FallbackFor(0xC4).ascii, 'q');  // ─
  EXPECT_EQ(FallbackFor(0xB3).ascii, 'x');  // │
  EXPECT_EQ(FallbackFor(0xD5).ascii, 'l');  // ╒
  EXPECT_TRUE(FallbackFor(0xC1).lineDrawing);
  EXPECT_EQ(FallbackFor(0x82).ascii, 'e');  // é
}

}  // namespace
}  // namespace frostwhim

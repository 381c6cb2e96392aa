/*
 * Checks the VGA text picture at two depths: single glyph dots through VgaDotLit and VgaGlyphFor,
 * then whole frames that RenderVgaFrame draws from a TextScreen. A frame holds one colour number a
 * dot, row after row, so its dots can be held against the same glyph lookup the first tests
 * examine. Whether the cursor is lit is passed in by the caller; its blink is tested apart, as a
 * function of milliseconds.
 */
#include "pc/vga.h"

#include <gtest/gtest.h>

#include <memory>

namespace frostwhim {
namespace {

bool Dot(std::uint8_t glyph, int x, int y) { return VgaDotLit(glyph, x, y); }

// Boxes join across cells only where a line-drawing glyph carries its
// horizontal strokes into the ninth dot; a letter never does, or words would
// run together.
TEST(VgaGlyphs, NinthDotRepeatsTheEighthOnlyForLineDrawing) {
  // An int, since an 8-bit counter would wrap to 0 and never reach 256.
  for (int byte = 0; byte < 256; ++byte) {
    const bool lineDrawing = byte >= 0xC0 && byte <= 0xDF;
    for (int y = 0; y < kVgaCellHeight; ++y) {
      if (lineDrawing) {
        EXPECT_EQ(Dot(byte, 8, y), Dot(byte, 7, y)) << "byte " << byte << " line " << y;
      } else {
        EXPECT_FALSE(Dot(byte, 8, y)) << "byte " << byte << " line " << y;
      }
    }
  }
}

TEST(VgaGlyphs, TheBoxGlyphsOfThePicturesMeetTheirNeighbours) {
  // The flags say which edges of the cell the glyph touches: 0xDA, a top left corner, reaches
  // right and down only.
  struct Case { std::uint8_t glyph; bool left, right, up, down; };
  // ─ │ ┼ ┌ ┐ └ ┘ ├ ┴ ═
  for (const Case& c : {Case{0xC4, true, true, false, false}, Case{0xB3, false, false, true, true},
                        Case{0xC5, true, true, true, true}, Case{0xDA, false, true, false, true},
                        Case{0xBF, true, false, false, true}, Case{0xC0, false, true, true, false},
                        Case{0xD9, true, false, true, false}, Case{0xC3, false, true, true, true},
                        Case{0xC1, true, true, true, false}, Case{0xCD, true, true, false, false}}) {
    bool left = false, right = false, up = false, down = false;
    // One lit dot along an edge is enough. The right edge is x = 8, so a join there also depends
    // on the repeated ninth dot.
    for (int y = 0; y < kVgaCellHeight; ++y) left |= Dot(c.glyph, 0, y), right |= Dot(c.glyph, 8, y);
    for (int x = 0; x < kVgaCellWidth; ++x) up |= Dot(c.glyph, x, 0), down |= Dot(c.glyph, x, 15);
    EXPECT_EQ(left, c.left) << int(c.glyph);
    EXPECT_EQ(right, c.right) << int(c.glyph);
    EXPECT_EQ(up, c.up) << int(c.glyph);
    EXPECT_EQ(down, c.down) << int(c.glyph);
  }
  // A blank and byte 0 are empty; the full block is full.
  for (int y = 0; y < kVgaCellHeight; ++y) {
    EXPECT_EQ(VgaGlyphFor(' ')[y], 0);
    EXPECT_EQ(VgaGlyphFor(0)[y], 0);
    // Nine set bits, one a dot; 0xDB is in the line-drawing range, so its ninth dot is lit too.
    EXPECT_EQ(VgaGlyphFor(0xDB)[y], 0x1FF);
  }
}

TEST(VgaFrame, CellsInTheirColoursAndTheCursorAsAnUnderline) {
  TextScreen screen;
  screen.SetForeground(15);
  screen.SetBackground(1);
  screen.MoveCursor(2, 1);
  screen.WriteText("A");  // cursor now at column 3, row 1
  // Colour 14 cannot be seen in a blank, but the cursor drawn over this cell later takes it.
  screen.SetForeground(14);
  screen.WriteText(" ");
  // Writing the blank moved the cursor on, so it is put back on that cell.
  screen.MoveCursor(3, 1);

  auto frame = std::make_unique<VgaFrame>();
  RenderVgaFrame(screen, false, *frame);
  auto at = [&](int x, int y) { return (*frame)[y * kVgaWidth + x]; };
  for (int y = 0; y < kVgaCellHeight; ++y) {
    for (int x = 0; x < kVgaCellWidth; ++x) {
      // Columns count from 1 and are nine dots wide, so column 2 starts at x = 9.
      EXPECT_EQ(at(9 + x, y), Dot('A', x, y) ? 15 : 1);  // column 2
      EXPECT_EQ(at(x, y), 0);                           // column 1, untouched: black
      EXPECT_EQ(at(18 + x, y), 1);                      // column 3, a blank on blue
    }
  }
  EXPECT_EQ(at(kVgaWidth - 1, kVgaHeight - 1), 0);

  RenderVgaFrame(screen, true, *frame);
  for (int y = 0; y < kVgaCellHeight; ++y) {
    const bool underline = y >= kVgaCursorFirstLine && y <= kVgaCursorLastLine;
    for (int x = 0; x < kVgaCellWidth; ++x) EXPECT_EQ(at(18 + x, y), underline ? 14 : 1) << x << "," << y;
  }
}

TEST(VgaFrame, CursorBlinksHalfOfEveryPeriod) {
  const double period = kVgaCursorBlinkPeriodMs;
  EXPECT_NEAR(period, 228.57, 0.01);
  struct Case { double ms; bool lit; };
  // The cursor is lit for the first half, about 114.3 ms, then dark; the cases stand 0.01 ms
  // either side of the switch, and the last one checks that the pattern still holds 100 periods
  // on.
  for (const Case& c : {Case{0, true}, Case{period / 2 - 0.01, true}, Case{period / 2 + 0.01, false},
                        Case{period - 0.01, false}, Case{period, true}, Case{100 * period + 1, true}}) {
    EXPECT_EQ(VgaCursorLitAt(c.ms), c.lit) << c.ms;
  }
}

}  // namespace
}  // namespace frostwhim

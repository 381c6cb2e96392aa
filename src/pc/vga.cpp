/*
 * Paints text cells as palette indices, one byte a dot, from a table of glyph scan lines.
 * RenderVgaFrame walks the screen and hands each cell to RenderVgaCell, which knows only its own
 * top left and the stride.
 */
#include "pc/vga.h"

#include <cmath>

namespace frostwhim {
namespace {

constexpr std::array<VgaGlyph, 256> kVgaGlyphs = {{
#include "pc/vga_glyphs.inc"
}};

}  // namespace

const VgaGlyph& VgaGlyphFor(std::uint8_t cp437) { return kVgaGlyphs[cp437]; }

bool VgaCursorLitAt(double ms) {
  // Lit for the first half of each 228.57 ms period: on at 100, off at 120, on again at 230.
  // Negative times count as 0.
  return std::fmod(ms < 0 ? 0 : ms, kVgaCursorBlinkPeriodMs) < kVgaCursorBlinkPeriodMs / 2;
}

void RenderVgaCell(const Cell& cell, bool cursorHere, std::uint8_t* out, int stride) {
  const VgaGlyph& glyph = VgaGlyphFor(cell.glyph);
  const std::uint8_t foreground = cell.foreground & 0x0F;
  const std::uint8_t background = cell.background & 0x0F;
  for (int y = 0; y < kVgaCellHeight; ++y) {
    const bool underline = cursorHere && y >= kVgaCursorFirstLine && y <= kVgaCursorLastLine;
    // All nine dots are set, so the cursor replaces the glyph on its lines.
    const unsigned line = underline ? 0x1FFu : glyph[y];
    std::uint8_t* dots = out + y * stride;
    for (int x = 0; x < kVgaCellWidth; ++x) {
      dots[x] = (line >> (kVgaCellWidth - 1 - x)) & 1u ? foreground : background;
    }
  }
}

void RenderVgaFrame(const TextScreen& screen, bool cursorLit, VgaFrame& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool cursorHere = cursorLit && row == screen.CursorRow() && column == screen.CursorColumn();
      // Row 2, column 3 starts at 16 * 720 + 2 * 9 = 11538.
      RenderVgaCell(screen.At(column, row), cursorHere,
                    out.data() + (row - 1) * kVgaCellHeight * kVgaWidth + (column - 1) * kVgaCellWidth, kVgaWidth);
    }
  }
}

}  // namespace frostwhim

// Writes the VGA's 9x16 character cells as a C++ table, one row a glyph, from
// the 9-dot VGA font (Debian's fonts-pc). The table is kept in the source tree
// so that no edition needs the font or FreeType to build or to run; the test
// suite runs this again and checks that the table still matches the font.
//
//   vga_glyph_table /usr/share/fonts/pc/Px_IBM_VGA9.ttf > src/console/vga_glyphs.inc
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

#include "pc/cp437.h"
#include "pc/vga.h"

int main(int argc, char** argv) {
  using namespace frostwhim;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FONT.ttf\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[1]);
    return 1;
  }
  // The font is drawn on a grid of 100 units a dot, its baseline 12 dots
  // below the cell's top: at 16 pixels a cell every dot is one pixel.
  FT_Set_Pixel_Sizes(face, 0, kVgaCellHeight);
  const int baselineRow = static_cast<int>(face->size->metrics.ascender >> 6);

  std::printf("// The VGA's character cells, one row a code page 437 glyph: its 16 scan lines\n"
              "// from the top, each nine dots with the leftmost in bit 8. Made by\n"
              "// tools/vga_glyph_table from Px437 IBM VGA 9x16 (VileR, CC BY-SA 4.0).\n");
  for (int byte = 0; byte < 256; ++byte) {
    std::uint16_t lines[kVgaCellHeight] = {};
    // Rendered as one bit a dot: the VGA had no shades between on and off.
    if (FT_Load_Char(face, kCp437ToUnicode[byte], FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
      std::fprintf(stderr, "%s: the font has no glyph for byte %02X\n", argv[0], byte);
      return 1;
    }
    const FT_GlyphSlot glyph = face->glyph;
    for (unsigned y = 0; y < glyph->bitmap.rows; ++y) {
      const int line = baselineRow - glyph->bitmap_top + static_cast<int>(y);
      for (unsigned x = 0; x < glyph->bitmap.width; ++x) {
        const int dot = glyph->bitmap_left + static_cast<int>(x);
        const bool lit = glyph->bitmap.buffer[y * glyph->bitmap.pitch + x / 8] & (0x80 >> (x % 8));
        if (lit && line >= 0 && line < kVgaCellHeight && dot >= 0 && dot < kVgaCellWidth) {
          lines[line] |= static_cast<std::uint16_t>(1u << (kVgaCellWidth - 1 - dot));
        }
      }
    }
    std::printf("{");
    for (int line = 0; line < kVgaCellHeight; ++line) std::printf("0x%03X%s", lines[line], line + 1 < kVgaCellHeight ? "," : "");
    std::printf("},  // %02X\n", byte);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}

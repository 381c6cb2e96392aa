// The screens of a capture read back into cells through the VGA raster
// (pc/vga.h): raw 720 x 400 RGB frames on standard input, one record out
// for each frame whose cells differ from the frame before:
//   "frame <index> <cursor column> <cursor row> <unread cells>"  (0 0: no cursor seen)
// then 25 lines of 80 cells, each four hex digits of the glyph's Unicode
// twin and two of the PC attribute byte, as `virtual_show --screens`
// prints them. A cell is read exactly: the glyph whose dots, with or
// without the underline cursor, are the cell's lit dots, in the nearest
// of the VGA's colours; a cell no glyph gives is counted as unread.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "pc/cp437.h"
#include "pc/vga.h"

namespace {

using frostwhim::Cell;
using frostwhim::kScreenColumns;
using frostwhim::kScreenRows;
using frostwhim::kVgaCellHeight;
using frostwhim::kVgaCellWidth;
using frostwhim::kVgaHeight;
using frostwhim::kVgaWidth;

int NearestOf16(const std::uint8_t* rgb) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const auto& c = frostwhim::kVgaPalette[i];
    const int dr = rgb[0] - c.red, dg = rgb[1] - c.green, db = rgb[2] - c.blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) bestDistance = distance, best = i;
  }
  return best;
}

// A capture holds only a few colours: each is worked out once.
int NearestColour(const std::uint8_t* rgb) {
  static std::vector<std::int8_t> known(1 << 24, -1);
  std::int8_t& colour = known[rgb[0] << 16 | rgb[1] << 8 | rgb[2]];
  if (colour < 0) colour = static_cast<std::int8_t>(NearestOf16(rgb));
  return colour;
}

struct Read {
  Cell cell;
  bool cursor = false;
  bool read = true;
};

bool Matches(const std::array<std::uint16_t, kVgaCellHeight>& lit, std::uint8_t glyph, bool underline) {
  const frostwhim::VgaGlyph& dots = frostwhim::VgaGlyphFor(glyph);
  for (int y = 0; y < kVgaCellHeight; ++y) {
    const bool cursorLine = underline && y >= frostwhim::kVgaCursorFirstLine && y <= frostwhim::kVgaCursorLastLine;
    if (lit[y] != (cursorLine ? 0x1FF : dots[y])) return false;
  }
  return true;
}

// Printable characters first where two glyphs look alike (a blank is a space).
std::array<std::uint8_t, 256> GlyphOrder() {
  std::array<std::uint8_t, 256> order{};
  int n = 0;
  for (int g = 32; g < 256; ++g) order[n++] = static_cast<std::uint8_t>(g);
  for (int g = 0; g < 32; ++g) order[n++] = static_cast<std::uint8_t>(g);
  return order;
}

Read ReadCell(const std::vector<std::uint8_t>& frame, int column, int row) {
  static const std::array<std::uint8_t, 256> order = GlyphOrder();
  std::array<std::array<int, kVgaCellWidth>, kVgaCellHeight> colours{};
  std::array<int, 16> count{};
  for (int y = 0; y < kVgaCellHeight; ++y) {
    for (int x = 0; x < kVgaCellWidth; ++x) {
      const std::size_t at = (static_cast<std::size_t>((row - 1) * kVgaCellHeight + y) * kVgaWidth +
                              (column - 1) * kVgaCellWidth + x) * 3;
      ++count[colours[y][x] = NearestColour(&frame[at])];
    }
  }
  std::vector<int> present;
  for (int c = 0; c < 16; ++c) if (count[c] > 0) present.push_back(c);
  Read out;
  if (present.size() == 1) {
    out.cell = Cell{' ', 7, static_cast<std::uint8_t>(present[0])};
    out.read = present[0] < 8;
    return out;
  }
  if (present.size() == 2) {
    for (int swap = 0; swap < 2; ++swap) {
      const int background = present[swap], foreground = present[1 - swap];
      if (background > 7) continue;
      std::array<std::uint16_t, kVgaCellHeight> lit{};
      for (int y = 0; y < kVgaCellHeight; ++y)
        for (int x = 0; x < kVgaCellWidth; ++x)
          if (colours[y][x] == foreground) lit[y] |= 1u << (kVgaCellWidth - 1 - x);
      for (bool underline : {false, true}) {
        for (std::uint8_t glyph : order) {
          if (Matches(lit, glyph, underline)) {
            out.cell = Cell{glyph, static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
            out.cursor = underline;
            return out;
          }
        }
      }
    }
  }
  out.read = false;
  out.cell = Cell{'?', 0, 0};
  return out;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kVgaWidth) * kVgaHeight * 3);
  std::vector<std::uint8_t> previous;
  std::array<Cell, kScreenColumns * kScreenRows> shown{}, cells{};
  bool any = false;
  for (long index = 0; std::fread(frame.data(), 1, frame.size(), stdin) == frame.size(); ++index) {
    // Most frames repeat the one before, dot for dot.
    if (frame == previous) continue;
    previous = frame;
    int cursorColumn = 0, cursorRow = 0, unread = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Read read = ReadCell(frame, column, row);
        cells[(row - 1) * kScreenColumns + column - 1] = read.cell;
        if (read.cursor) cursorColumn = column, cursorRow = row;
        if (!read.read) ++unread;
      }
    }
    // The cursor blinks: a frame that differs only by it is the same screen,
    // told again only where the cursor is seen.
    if (any && cells == shown && cursorColumn == 0) continue;
    std::printf("frame %ld %d %d %d\n", index, cursorColumn, cursorRow, unread);
    if (any && cells == shown) {
      std::printf("same\n");
      continue;
    }
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const Cell& cell = cells[row * kScreenColumns + column];
        std::printf("%04X%02X", static_cast<unsigned>(frostwhim::kCp437ToUnicode[cell.glyph]),
                    cell.foreground | cell.background << 4);
      }
      std::printf("\n");
    }
    shown = cells;
    any = true;
  }
  return any ? 0 : 1;
}

/*
 * Turns the VGA's dots, each a palette index, into the pixels of video frames and of the cover,
 * and picks the H.264 level for a picture. Both painters let RowMixFor split an output row between
 * two dot rows, blend the colours with Mix and write each dot two pixels wide. Yuv420Painter
 * tabulates the blend of every colour pair when constructed, so that Paint only looks bytes up and
 * can skip untouched rows; PaintRgb works out each pixel afresh.
 */
#include "video/video_format.h"

#include <cmath>

namespace frostwhim {
namespace {

// The dot row below an output row's top one; the top one itself where the
// row lies wholly in it (the last dot row has none below).
int BottomOf(const RowMix& mix) { return mix.topWeight == mix.totalWeight ? mix.top : mix.top + 1; }

// At height 1080, row 2 lies 280/400 in dot row 0 and the rest in dot row 1: white luma 235 over
// black 16 gives 0.7 * 235 + 0.3 * 16 = 169.3, stored as 169.
std::uint8_t Mix(const RowMix& mix, double top, double bottom) {
  const double w = static_cast<double>(mix.topWeight) / mix.totalWeight;
  return static_cast<std::uint8_t>(std::lround(w * top + (1 - w) * bottom));
}

}  // namespace

int H264LevelFor(int width, int height, int framesPerSecond) {
  // Partial macroblocks count as whole: 1440 x 1080 is 90 * 68 = 6120, which at 60 frames a second
  // (367200) needs level 42 and at 30 (183600) level 40. The table must stay in ascending order,
  // as the first fit wins.
  const long macroblocks = static_cast<long>((width + 15) / 16) * ((height + 15) / 16);
  for (const H264Level& level : kH264Levels) {
    if (macroblocks <= level.maxFrameMacroblocks && macroblocks * framesPerSecond <= level.maxMacroblocksPerSecond) {
      return level.idc;
    }
  }
  // A picture beyond every row gets the highest level, with no error.
  return kH264Levels.back().idc;
}

const std::array<YuvColour, 16>& Bt709Palette() {
  static const std::array<YuvColour, 16> palette = [] {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    std::array<YuvColour, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double r = kVgaPalette[i].red / 255.0, g = kVgaPalette[i].green / 255.0, b = kVgaPalette[i].blue / 255.0;
      const double y = kr * r + kg * g + kb * b;
      // Luma runs from 16 to 235. The divisors bring each colour difference into -0.5 to 0.5, so
      // chroma stays within 16 to 240 and greys land on 128.
      out[i] = YuvColour{16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)), 128 + 224 * (r - y) / (2 * (1 - kr))};
    }
    return out;
  }();
  return palette;
}

Yuv420Painter::Yuv420Painter(int height) : lumaRows_(height), chromaRows_(height / 2) {
  const auto& palette = Bt709Palette();
  for (int row = 0; row < height; ++row) {
    const RowMix mix = RowMixFor(row, height);
    lumaRows_[row].top = mix.top;
    lumaRows_[row].bottom = BottomOf(mix);
    for (int top = 0; top < 16; ++top) {
      for (int bottom = 0; bottom < 16; ++bottom) {
        lumaRows_[row].y[top * 16 + bottom] = Mix(mix, palette[top].y, palette[bottom].y);
      }
    }
  }
  // A chroma row covers two pixel rows: half as many rows, each twice as tall.
  for (int row = 0; row < height / 2; ++row) {
    // With half the rows, the picture must be at least 800 tall, or a chroma row could span three
    // dot rows and lose the third.
    const RowMix mix = RowMixFor(row, height / 2);
    chromaRows_[row].top = mix.top;
    chromaRows_[row].bottom = BottomOf(mix);
    for (int top = 0; top < 16; ++top) {
      for (int bottom = 0; bottom < 16; ++bottom) {
        chromaRows_[row].u[top * 16 + bottom] = Mix(mix, palette[top].u, palette[bottom].u);
        chromaRows_[row].v[top * 16 + bottom] = Mix(mix, palette[top].v, palette[bottom].v);
      }
    }
  }
}

namespace {

// For each of `rows` that shows a dot row from `first` to `last`: its
// colour pairs (top dot's colour * 16 + bottom dot's), a dot column each,
// to `paintRow`.
template <typename Row, typename PaintRow>
void ForChangedRows(const std::vector<Row>& rows, const VgaFrame& dots, int first, int last, PaintRow paintRow) {
  std::array<std::uint8_t, kVgaWidth> pairs;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const Row& mix = rows[row];
    // A row lying wholly in one dot row has bottom equal to top, so a change just below does not
    // repaint it.
    if (mix.bottom < first || mix.top > last) continue;
    const std::uint8_t* top = dots.data() + mix.top * kVgaWidth;
    const std::uint8_t* bottom = dots.data() + mix.bottom * kVgaWidth;
    // The masks keep the pair within the 256 entries.
    for (int x = 0; x < kVgaWidth; ++x) pairs[x] = static_cast<std::uint8_t>((top[x] & 0x0F) * 16 + (bottom[x] & 0x0F));
    paintRow(row, mix, pairs);
  }
}

}  // namespace

void Yuv420Painter::Paint(const VgaFrame& dots, const Yuv420Planes& out, int firstDotRow, int lastDotRow) const {
  ForChangedRows(lumaRows_, dots, firstDotRow, lastDotRow, [&](std::size_t row, const LumaRow& mix, const auto& pairs) {
    std::uint8_t* luma = out.y + row * out.yStride;
    for (int x = 0; x < kVgaWidth; ++x) luma[2 * x] = luma[2 * x + 1] = mix.y[pairs[x]];
  });
  ForChangedRows(chromaRows_, dots, firstDotRow, lastDotRow, [&](std::size_t row, const ChromaRow& mix, const auto& pairs) {
    std::uint8_t* blue = out.u + row * out.uStride;
    std::uint8_t* red = out.v + row * out.vStride;
    for (int x = 0; x < kVgaWidth; ++x) {
      blue[x] = mix.u[pairs[x]];
      red[x] = mix.v[pairs[x]];
    }
  });
}

void PaintRgb(const VgaFrame& dots, int height, std::uint8_t* rgb, int stride) {
  for (int row = 0; row < height; ++row) {
    const RowMix mix = RowMixFor(row, height);
    const std::uint8_t* top = dots.data() + mix.top * kVgaWidth;
    const std::uint8_t* bottom = dots.data() + BottomOf(mix) * kVgaWidth;
    std::uint8_t* out = rgb + row * stride;
    for (int x = 0; x < kVgaWidth; ++x) {
      const VgaRgb& a = kVgaPalette[top[x] & 0x0F];
      const VgaRgb& b = kVgaPalette[bottom[x] & 0x0F];
      // Each channel is blended from the palette's own bytes, without passing through YUV.
      const std::uint8_t pixel[3] = {Mix(mix, a.red, b.red), Mix(mix, a.green, b.green), Mix(mix, a.blue, b.blue)};
      for (int copy = 0; copy < 2; ++copy) {
        for (int channel = 0; channel < 3; ++channel) out[(2 * x + copy) * 3 + channel] = pixel[channel];
      }
    }
  }
}

}  // namespace frostwhim

// What a frostwhim-video file holds, apart from how it is encoded: the
// picture's shape and size, its frame rates, the H.264 level they need, the
// sound's level, and the VGA's dots made into the file's pixels. Pure: the
// encoder paints with it and the tests read the files back by it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace frostwhim {

// The file's kind, as its name's ending says: H.264 and AAC in MP4, with a
// cover picture, or VP9 and Opus in WebM.
enum class VideoFormat : std::uint8_t { Mp4, WebM };

// The 720 x 400 dots were shown on a 4:3 monitor. Every shape keeps each dot
// 2 pixels wide, so that each chroma sample of 4:2:0 belongs to one dot
// column and the colours come through the encoder's subsampling unmixed
// across; they differ in the height.
enum class VideoShape : std::uint8_t {
  // Square pixels at 4:3: each dot 2.7 pixels tall. What every player,
  // poster image, re-encode and thumbnail shows as the PC did.
  FourByThree,
  // Each dot 2 x 2 pixels, the frame marked to be shown at 4:3: the exact
  // dots, for a player that honours the mark.
  ExactDots,
  // Each dot 2 x 2 pixels and no mark: square dots, wider than the PC showed.
  SquareDots,
};

inline constexpr int kVideoWidth = kVgaWidth * 2;  // 1440

struct VideoPicture {
  int width, height;
  // How wide a pixel is shown for its height; 1:1 is square.
  int aspectWidth, aspectHeight;
};

constexpr VideoPicture PictureFor(VideoShape shape) {
  switch (shape) {
    case VideoShape::ExactDots: return {kVideoWidth, kVgaHeight * 2, kVgaDotAspectWidth, kVgaDotAspectHeight};
    case VideoShape::SquareDots: return {kVideoWidth, kVgaHeight * 2, 1, 1};
    case VideoShape::FourByThree: break;
  }
  return {kVideoWidth, kVideoWidth * 3 / 4, 1, 1};
}

// The cover shows what a player shows, in square pixels (a picture's own
// mark is seldom honoured): the 4:3 picture for both shapes shown at 4:3.
constexpr VideoPicture CoverFor(VideoShape shape) {
  return PictureFor(shape == VideoShape::SquareDots ? shape : VideoShape::FourByThree);
}

// 60 frames a second by default: every moment of the show is a whole
// millisecond, so no screen change waits more than one frame for its frame.
// 30 for the services that take no more.
inline constexpr int kVideoFramesPerSecond = 60;
inline constexpr std::array<int, 2> kVideoFrameRates = {60, 30};

// The lowest H.264 level that decodes this many frames of this size a
// second: frame size and macroblock rate are what the show's frames ask of
// a level (one reference frame, a low bit rate).
struct H264Level {
  int idc;  // ten times the level: 42 is level 4.2
  int maxMacroblocksPerSecond;
  int maxFrameMacroblocks;
};
// The standard's table of levels (4.1 differs from 4.0 only in bit rate).
inline constexpr std::array<H264Level, 15> kH264Levels = {{
    {10, 1485, 99},        {11, 3000, 396},       {12, 6000, 396},       {13, 11880, 396},
    {20, 11880, 396},      {21, 19800, 792},      {22, 20250, 1620},     {30, 40500, 1620},
    {31, 108000, 3600},    {32, 216000, 5120},    {40, 245760, 8192},    {41, 245760, 8192},
    {42, 522240, 8704},    {50, 589824, 22080},   {51, 983040, 36864},
}};
int H264LevelFor(int width, int height, int framesPerSecond);

// The tone as ToneSynth makes it suits a speaker beside the keyboard. A
// video plays among other videos and music, whose common target is -16 LUFS
// integrated with true peaks below -1 dBTP: this gain brings the carol to
// that loudness (docs/benchmarks.md has the measure). The peaks stay far
// below the limit, so no limiter is needed.
inline constexpr float kVideoSoundGain = 0.668f;

// ---- the dots into pixels --------------------------------------------------

// An output row covers 1 / rows of the dots' height; a picture at least as
// tall as the dots covers at most two dot rows a row: `topWeight` of
// `totalWeight` from dot row `top`, the rest from the next. Mixing by the
// area covered gives every dot row the same weight in the picture, however
// the rows fall.
struct RowMix {
  int top;
  int topWeight;
  int totalWeight;
};
constexpr RowMix RowMixFor(int row, int rows, int dotRows = kVgaHeight) {
  // In units of 1 / rows of a dot: the row spans [row * dotRows, + dotRows),
  // dot row k spans [k * rows, + rows).
  const int from = row * dotRows;
  const int top = from / rows;
  const int topEnd = (top + 1) * rows;
  const int topWeight = topEnd < from + dotRows ? topEnd - from : dotRows;
  return {top, topWeight, dotRows};
}

// The 16 colours as limited-range BT.709 luma and chroma, unrounded.
struct YuvColour {
  double y, u, v;
};
const std::array<YuvColour, 16>& Bt709Palette();

struct Yuv420Planes {
  std::uint8_t* y;
  int yStride;
  std::uint8_t* u;
  int uStride;
  std::uint8_t* v;
  int vStride;
};

// Whether a frame whose changed dot rows span `changedDotRows` shows a new
// picture (a scene, the title, a cleared screen) rather than a change on
// the one before (a lit syllable, a typed key, the cursor's blink, each a
// row of cells at most): the encoder starts each new picture afresh.
constexpr bool StartsNewPicture(int changedDotRows) { return changedDotRows > kVgaHeight / 2; }

// Paints frames of one picture height, kVideoWidth wide. Each output row
// mixes its two dot rows' colours by area and is rounded once; the mixes
// are worked out once for the height, for every pair of colours.
class Yuv420Painter {
 public:
  explicit Yuv420Painter(int height);
  // Only the pixel rows that show dot rows `firstDotRow` to `lastDotRow`:
  // the rest of `out` is left as it was.
  void Paint(const VgaFrame& dots, const Yuv420Planes& out, int firstDotRow = 0,
             int lastDotRow = kVgaHeight - 1) const;

 private:
  // Each indexed by the top dot's colour * 16 + the bottom dot's: the mix.
  struct LumaRow {
    int top, bottom;
    std::array<std::uint8_t, 256> y;
  };
  struct ChromaRow {
    int top, bottom;
    std::array<std::uint8_t, 256> u, v;
  };
  std::vector<LumaRow> lumaRows_;
  std::vector<ChromaRow> chromaRows_;
};

// The same mix in 8-bit RGB (a cover picture), `height` rows of kVideoWidth,
// 3 bytes a pixel.
void PaintRgb(const VgaFrame& dots, int height, std::uint8_t* rgb, int stride);

}  // namespace frostwhim

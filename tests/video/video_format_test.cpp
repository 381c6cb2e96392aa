// The file's format without an encoder: the picture's shapes, the level
// they need, how the dots are mixed into pixel rows, and the maker's
// progress line at every width.
#include "video/video_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "video/progress_line.h"

namespace frostwhim {
namespace {

TEST(VideoFormat, EachShapeIsShownAtItsAspectAndItsCoverHasSquarePixels) {
  struct Case {
    VideoShape shape;
    int width, height;
    double shown;  // width / height as a player shows it
    double shownWithoutMark;
    double cover;
  };
  for (const Case& c : {Case{VideoShape::FourByThree, 1440, 1080, 4.0 / 3, 4.0 / 3, 4.0 / 3},
                        Case{VideoShape::ExactDots, 1440, 800, 4.0 / 3, 9.0 / 5, 4.0 / 3},
                        Case{VideoShape::SquareDots, 1440, 800, 9.0 / 5, 9.0 / 5, 9.0 / 5}}) {
    const VideoPicture p = PictureFor(c.shape);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_DOUBLE_EQ(static_cast<double>(p.width) * p.aspectWidth / (p.height * p.aspectHeight), c.shown);
    EXPECT_DOUBLE_EQ(static_cast<double>(p.width) / p.height, c.shownWithoutMark);
    const VideoPicture cover = CoverFor(c.shape);
    EXPECT_EQ(cover.aspectWidth, cover.aspectHeight);
    EXPECT_DOUBLE_EQ(static_cast<double>(cover.width) / cover.height, c.cover);
  }
}

TEST(VideoFormat, TheLevelIsTheLowestThatTakesTheFramesSizeAndRate) {
  struct Case {
    int width, height, fps, level;
  };
  for (const Case& c : {Case{1440, 1080, 60, 42}, Case{1440, 1080, 30, 40}, Case{1440, 800, 60, 42},
                        Case{1440, 800, 30, 32}, Case{1280, 720, 30, 31}, Case{640, 480, 30, 30},
                        Case{176, 144, 15, 10}}) {
    EXPECT_EQ(H264LevelFor(c.width, c.height, c.fps), c.level) << c.width << "x" << c.height << "@" << c.fps;
  }
}

// One dot row lit, every other black: how much of it the picture's rows
// show, summed.
TEST(VideoFormat, EveryRowOfDotsKeepsTheSameWeightInThePicture) {
  const auto& palette = Bt709Palette();
  for (int height : {1080, 800}) {
    const Yuv420Painter painter(height);
    for (int dotRow : {0, 1, 2, 3, 9, 10, 200, 398, 399}) {
      VgaFrame dots{};
      // White for the luma, light red for the chroma: both differ from black.
      for (int x = 0; x < kVgaWidth; ++x) dots[dotRow * kVgaWidth + x] = x < kVgaWidth / 2 ? 15 : 12;
      std::vector<std::uint8_t> y(kVideoWidth * height), u(kVgaWidth * height / 2), v(kVgaWidth * height / 2);
      painter.Paint(dots, Yuv420Planes{y.data(), kVideoWidth, u.data(), kVgaWidth, v.data(), kVgaWidth});
      double lumaRows = 0, chromaRows = 0;
      for (int row = 0; row < height; ++row) lumaRows += (y[row * kVideoWidth] - palette[0].y) / (palette[15].y - palette[0].y);
      for (int row = 0; row < height / 2; ++row) {
        chromaRows += (v[row * kVgaWidth + kVgaWidth - 1] - palette[0].v) / (palette[12].v - palette[0].v);
      }
      // In pixel rows: height / 400 for luma, half that for chroma, each
      // row off by at most half a step of rounding.
      EXPECT_NEAR(lumaRows, height / 400.0, 4 * 0.5 / (palette[15].y - palette[0].y)) << height << " " << dotRow;
      EXPECT_NEAR(chromaRows, height / 800.0, 4 * 0.5 / (palette[12].v - palette[0].v)) << height << " " << dotRow;
      // Both pixel columns of a dot alike; the rows it does not reach black.
      for (int row = 0; row < height; ++row) {
        ASSERT_EQ(y[row * kVideoWidth], y[row * kVideoWidth + 1]);
        const RowMix mix = RowMixFor(row, height);
        if (mix.top != dotRow && !(mix.top + 1 == dotRow && mix.topWeight < mix.totalWeight)) {
          ASSERT_EQ(y[row * kVideoWidth], std::lround(palette[0].y)) << height << " " << dotRow << " row " << row;
        }
      }
    }
  }
}

TEST(VideoFormat, AMixedRowLiesBetweenItsTwoDotsAndWholeRowsKeepThePalettesColour) {
  // Alternate dot rows of dark gray and light gray, as glyph edges do.
  VgaFrame dots{};
  for (int row = 0; row < kVgaHeight; ++row)
    for (int x = 0; x < kVgaWidth; ++x) dots[row * kVgaWidth + x] = row % 2 == 0 ? 8 : 7;
  const auto& palette = Bt709Palette();
  for (int height : {1080, 800}) {
    std::vector<std::uint8_t> y(kVideoWidth * height), u(kVgaWidth * height / 2), v(kVgaWidth * height / 2);
    Yuv420Painter(height).Paint(dots, Yuv420Planes{y.data(), kVideoWidth, u.data(), kVgaWidth, v.data(), kVgaWidth});
    std::vector<std::uint8_t> rgb(kVideoWidth * 3 * height);
    PaintRgb(dots, height, rgb.data(), kVideoWidth * 3);
    for (int row = 0; row < height; ++row) {
      const RowMix mix = RowMixFor(row, height);
      const double w = static_cast<double>(mix.topWeight) / mix.totalWeight;
      const int top = mix.top % 2 == 0 ? 8 : 7, bottom = mix.top % 2 == 0 ? 7 : 8;
      const double wantY = w * palette[top].y + (1 - w) * palette[bottom].y;
      EXPECT_LE(std::fabs(y[row * kVideoWidth + 5] - wantY), 0.5) << height << " row " << row;
      const double wantRed = w * kVgaPalette[top].red + (1 - w) * kVgaPalette[bottom].red;
      EXPECT_LE(std::fabs(rgb[row * kVideoWidth * 3 + 15] - wantRed), 0.5) << height << " row " << row;
    }
    // Grays have no chroma, mixed or not.
    for (std::uint8_t c : u) ASSERT_EQ(c, 128);
  }
}

TEST(VideoFormat, RepaintingTheRowsThatChangedGivesTheWholeNewPicture) {
  for (int height : {1080, 800}) {
    const Yuv420Painter painter(height);
    VgaFrame before{}, after{};
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>((i / 7 + i / kVgaWidth) % 16);
    after = before;
    // A cursor's two lines in one cell, and the last dot row.
    for (int row : {13 * 16 + 13, 13 * 16 + 14, kVgaHeight - 1})
      for (int x = 90; x < 99; ++x) after[row * kVgaWidth + x] = 15;
    struct Planes {
      std::vector<std::uint8_t> y, u, v;
      explicit Planes(int height) : y(kVideoWidth * height), u(kVgaWidth * height / 2), v(kVgaWidth * height / 2) {}
      Yuv420Planes Of() { return {y.data(), kVideoWidth, u.data(), kVgaWidth, v.data(), kVgaWidth}; }
    } partly(height), wholly(height);
    painter.Paint(before, partly.Of());
    painter.Paint(after, partly.Of(), 13 * 16 + 13, 13 * 16 + 14);
    painter.Paint(after, partly.Of(), kVgaHeight - 1, kVgaHeight - 1);
    painter.Paint(after, wholly.Of());
    EXPECT_EQ(partly.y, wholly.y) << height;
    EXPECT_EQ(partly.u, wholly.u) << height;
    EXPECT_EQ(partly.v, wholly.v) << height;
  }
}

TEST(VideoFormat, TheProgressLineFitsEveryWidth) {
  const std::string longName = "greetings/for the whole family/frostwhim-" + std::string(40, 'x') + ".mp4";
  struct Case {
    std::string name;
    int columns;
    const char* starts;  // what the line starts with
    int barWidth;        // 0: no bar
  };
  for (const Case& c : {Case{"frostwhim.mp4", 100, "frostwhim-video: making frostwhim.mp4 [", 30},
                        Case{"frostwhim.mp4", 80, "frostwhim-video: making frostwhim.mp4 [", 24},
                        Case{"frostwhim.mp4", 60, "making frostwhim.mp4 [", 21},
                        Case{longName, 80, "frostwhim-video: making ...", 10},
                        Case{longName, 50, "making ...", 10},
                        Case{longName, 40, "[", 22},
                        Case{"frostwhim.mp4", 24, "42%", 0},
                        Case{"frostwhim.mp4", 5, "42%", 0},
                        Case{"frostwhim.mp4", 1, "", 0}}) {
    const std::string line = ProgressLine(c.name, 42, 75, c.columns);
    EXPECT_LE(TextColumns(line), c.columns - 1) << c.columns << ": " << line;
    EXPECT_EQ(line.rfind(c.starts, 0), 0u) << c.columns << ": " << line;
    const std::size_t open = line.find('['), close = line.find(']');
    if (c.barWidth > 0) {
      ASSERT_NE(open, std::string::npos) << line;
      EXPECT_EQ(static_cast<int>(close - open - 1), c.barWidth) << line;
      EXPECT_NE(line.find("42% 1:15 left"), std::string::npos) << line;
      if (line[0] != '[') {
        EXPECT_NE(line.find(".mp4 ["), std::string::npos) << "the name's end is kept: " << line;
      }
    } else {
      EXPECT_EQ(open, std::string::npos) << line;
    }
  }
  // A name's characters count once each; its control characters are shown,
  // not sent to the terminal.
  EXPECT_EQ(ProgressLine("gr\xc3\xbc\xc3\x9f" "e.mp4", 0, -1, 80),
            "frostwhim-video: making gr\xc3\xbc\xc3\x9f" "e.mp4 [" + std::string(27, '.') + "]   0% --:-- left");
  // Wide characters take two columns: the line still fits, the name's end
  // kept whole.
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "\xe5\x9c\xa3";  // 圣
  for (int columns : {80, 60, 50}) {
    const std::string line = ProgressLine(wide + ".mp4", 42, 75, columns);
    EXPECT_LE(TextColumns(line), columns - 1) << columns << ": " << line;
    EXPECT_NE(line.find("\xe5\x9c\xa3.mp4 ["), std::string::npos) << columns << ": " << line;
  }
}

TEST(VideoFormat, NamesGoToTheTerminalWithoutTheirControls) {
  struct Case {
    const char* what;
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"a plain name", "frostwhim.mp4", "frostwhim.mp4"},
      {"a clear and a line end", "a\033[2Jb\n.mp4", "a?[2Jb?.mp4"},
      {"a window title (OSC, ended by BEL)", "\033]0;owned\007.mp4", "?]0;owned?.mp4"},
      {"a carriage return, a tab, a backspace, DEL", "a\rb\tc\bd\x7f.mp4", "a?b?c?d?.mp4"},
      {"a C1 CSI in UTF-8", "\xc2\x9b" "2J.mp4", "?2J.mp4"},
      {"a C1 CSI as one byte", "\x9b" "2J.mp4", "?2J.mp4"},
      {"a character cut short", "a\xe2\x94.mp4", "a??.mp4"},
      {"an overlong slash", "a\xc0\xaf.mp4", "a??.mp4"},
      {"a surrogate", "a\xed\xa0\x80.mp4", "a???.mp4"},
      {"beyond U+10FFFF", "a\xf4\x90\x80\x80.mp4", "a????.mp4"},
      {"letters, a line and a star of other scripts kept",
       "gr\xc3\xbc\xc3\x9f" "e \xe2\x94\x80 \xe5\x9c\xa3 \xf0\x9f\x8e\x84.mp4",
       "gr\xc3\xbc\xc3\x9f" "e \xe2\x94\x80 \xe5\x9c\xa3 \xf0\x9f\x8e\x84.mp4"},
      {"U+00A0, just past the controls", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.name), c.shown) << c.what;
    // As the progress line shows it too.
    EXPECT_NE(ProgressLine(c.name, 0, -1, 200).find(c.shown), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace frostwhim

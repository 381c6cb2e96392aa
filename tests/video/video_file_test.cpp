// The video that frostwhim-video wrote, read back through Debian's FFmpeg
// libraries: its streams, its frames and its cover scaled back to the VGA's
// dots, read into cells and held against the golden screens, its colours,
// its syllables' frames, its tones, their coding error and their loudness
// (by FFmpeg's own ebur128 filter). The file is made once per test run (a
// CTest fixture) and named by FROSTWHIM_VIDEO; what it was made with by
// FROSTWHIM_VIDEO_ANSWER, FROSTWHIM_VIDEO_SHAPE (4:3, exact or square) and
// FROSTWHIM_VIDEO_FPS; FROSTWHIM_FFMPEG is the ffmpeg program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "support/recording_console.h"
#include "pc/tone_synth.h"
#include "pc/vga.h"
#include "video/video_card.h"
#include "video/video_console.h"
#include "video/video_format.h"
#include "support/golden_screen.h"
#include "sequence/program.h"

namespace frostwhim {
namespace {

using Kind = ConsoleCall::Kind;
using testing::ScreenLayers;

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}
const std::string kFile = Env("FROSTWHIM_VIDEO");
const std::string kAnswer = Env("FROSTWHIM_VIDEO_ANSWER", "y");
const VideoShape kShape = Env("FROSTWHIM_VIDEO_SHAPE") == "exact"    ? VideoShape::ExactDots
                          : Env("FROSTWHIM_VIDEO_SHAPE") == "square" ? VideoShape::SquareDots
                                                                     : VideoShape::FourByThree;
const int kFps = std::atoi(Env("FROSTWHIM_VIDEO_FPS", "60").c_str());
bool IsWebm() { return kFile.size() >= 5 && kFile.substr(kFile.size() - 5) == ".webm"; }
bool TonesOn() { return kAnswer[0] == 'y' || kAnswer[0] == 'Y'; }
// FROSTWHIM_VIDEO_CARD=1: the file was made with the card of
// card_all_three.txt, which stands before the title; every moment of the
// show comes kVideoCardMs later.
const bool kCard = Env("FROSTWHIM_VIDEO_CARD") == "1";
const std::uint64_t kCardMs = kCard ? kVideoCardMs : 0;

// ---- the show as it should be, from the recording console ----------------

// The recording console answers at once; the video's viewer types for
// 0.6 s and presses Enter 0.3 s later. Every call after the answer is that
// much later in the video.
constexpr std::uint64_t kTypingMs = kFirstKeyAfterPromptMs + kEnterAfterLastKeyMs;
const std::uint64_t kPromptMs = kCardMs + 1000;

struct Show {
  RecordingConsole console{kAnswer + "\r"};
  std::size_t answered = 0;  // index of the answer's call
  Show() {
    RunProgram(console);
    for (std::size_t i = 0; i < console.calls().size(); ++i) {
      if (console.calls()[i].kind == Kind::ReadAnswerChar) answered = i;
    }
  }
  std::uint64_t VideoMs(std::size_t call) const {
    const std::uint64_t at = console.calls()[call].atMs;
    return kCardMs + (call > answered ? at + kTypingMs : at);
  }
  std::uint64_t EndMs() const { return kCardMs + console.nowMs() + kTypingMs; }
  std::int64_t Frames() const { return FrameAtOrAfter(EndMs(), kFps) + 1; }
  // The screen as the recording console had it once every call before
  // `call` was made.
  TextScreen ScreenBefore(std::size_t call) const {
    TextScreen screen;
    for (std::size_t i = 0; i < call; ++i) Apply(console.calls()[i], screen);
    return screen;
  }
  static void Apply(const ConsoleCall& c, TextScreen& screen) {
    switch (c.kind) {
      case Kind::ClearScreen: screen.ClearScreen(); break;
      case Kind::MoveCursor: screen.MoveCursor(c.first, c.second); break;
      case Kind::SetForeground: screen.SetForeground(c.first); break;
      case Kind::SetBackground: screen.SetBackground(c.first); break;
      case Kind::WriteText: screen.WriteText(c.text, c.first); break;
      case Kind::NewLine: screen.NewLine(); break;
      default: break;
    }
  }
  std::size_t IndexOf(Kind kind, const std::string& text, int nth = 1) const {
    for (std::size_t i = 0; i < console.calls().size(); ++i) {
      if (console.calls()[i].kind == kind && console.calls()[i].text == text && --nth == 0) return i;
    }
    return console.calls().size();
  }
};

const Show& TheShow() {
  static const Show show;
  return show;
}

// ---- reading the file ------------------------------------------------------

struct Decoded {
  std::string container;
  AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
  int profile = 0, width = 0, height = 0;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  AVColorSpace colourSpace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange colourRange = AVCOL_RANGE_UNSPECIFIED;
  int level = 0;
  AVRational aspect{0, 1}, frameRate{0, 1};
  std::int64_t frames = 0;
  bool steadyFrames = true;  // every frame 1 / fps after the one before
  std::int64_t bytes = 0;
  // The picture the file carries as its own, where it has one.
  AVCodecID coverCodec = AV_CODEC_ID_NONE;
  std::vector<std::uint8_t> cover;
  int sampleRate = 0, channels = 0;
  std::vector<float> sound;  // from the track's start
};

struct Decoder {
  AVCodecContext* context = nullptr;
  ~Decoder() { avcodec_free_context(&context); }
  void Open(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ASSERT_NE(codec, nullptr);
    context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->pkt_timebase = stream->time_base;
    context->thread_count = 4;
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
  }
};

// Decodes the whole file once; `onPicture` sees every video frame in order.
void ReadFile(Decoded& out, const std::function<void(std::int64_t, const AVFrame&)>& onPicture = {}) {
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, kFile.c_str(), nullptr, nullptr), 0) << kFile;
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  out.container = format->iformat->name;
  const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ASSERT_GE(videoIndex, 0);
  ASSERT_GE(audioIndex, 0);
  const AVStream* video = format->streams[videoIndex];
  const AVStream* audio = format->streams[audioIndex];
  out.videoCodec = video->codecpar->codec_id;
  out.audioCodec = audio->codecpar->codec_id;
  out.profile = video->codecpar->profile;
  out.level = video->codecpar->level;
  out.bytes = avio_size(format->pb);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      out.coverCodec = stream->codecpar->codec_id;
      out.cover.assign(stream->attached_pic.data, stream->attached_pic.data + stream->attached_pic.size);
    }
  }
  out.width = video->codecpar->width;
  out.height = video->codecpar->height;
  out.pixelFormat = static_cast<AVPixelFormat>(video->codecpar->format);
  out.colourSpace = video->codecpar->color_space;
  out.colourRange = video->codecpar->color_range;
  out.aspect = av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(video), nullptr);
  out.frameRate = video->avg_frame_rate;
  out.sampleRate = audio->codecpar->sample_rate;
  out.channels = audio->codecpar->ch_layout.nb_channels;

  Decoder pictures, sounds;
  pictures.Open(video);
  sounds.Open(audio);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::int64_t lastPts = AV_NOPTS_VALUE;
  const AVRational sampleBase{1, out.sampleRate};
  auto drain = [&](Decoder& decoder, bool isVideo) {
    while (avcodec_receive_frame(decoder.context, frame) == 0) {
      if (isVideo) {
        const std::int64_t pts = av_rescale_q(frame->best_effort_timestamp, video->time_base, AVRational{1, kFps});
        if (lastPts != AV_NOPTS_VALUE && pts != lastPts + 1) out.steadyFrames = false;
        lastPts = pts;
        if (onPicture) onPicture(out.frames, *frame);
        ++out.frames;
      } else {
        std::int64_t at = av_rescale_q(frame->best_effort_timestamp, audio->time_base, sampleBase);
        const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
        ASSERT_TRUE(frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT);
        for (int i = 0; i < frame->nb_samples; ++i, ++at) {
          if (at < 0) continue;
          if (static_cast<std::size_t>(at) >= out.sound.size()) out.sound.resize(at + 1, 0.0f);
          out.sound[at] = samples[i * (frame->format == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1)];
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) == 0) {
    if (packet->stream_index == videoIndex) {
      avcodec_send_packet(pictures.context, packet);
      drain(pictures, true);
    } else if (packet->stream_index == audioIndex) {
      avcodec_send_packet(sounds.context, packet);
      drain(sounds, false);
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(pictures.context, nullptr);
  drain(pictures, true);
  avcodec_send_packet(sounds.context, nullptr);
  drain(sounds, false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
}

// ---- frames back into cells ------------------------------------------------

struct Rgb {
  double r, g, b;
};

// Limited-range BT.709, which the stream declares (checked below).
Rgb RgbOf(double y, double u, double v) {
  const double luma = (y - 16) / 219, cb = (u - 128) / 224, cr = (v - 128) / 224;
  return Rgb{255 * (luma + 1.5748 * cr), 255 * (luma - 0.1873 * cb - 0.4681 * cr), 255 * (luma + 1.8556 * cb)};
}

int NearestColour(const Rgb& c) {
  int best = 0;
  double bestDistance = 1e18;
  for (int i = 0; i < 16; ++i) {
    const double dr = c.r - kVgaPalette[i].red, dg = c.g - kVgaPalette[i].green, db = c.b - kVgaPalette[i].blue;
    const double distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) bestDistance = distance, best = i;
  }
  return best;
}

using DotMask = std::array<std::uint16_t, kVgaCellHeight>;

struct ReadCell {
  Cell cell;
  bool cursor = false;
};

// Scaling back from pixel rows to dot rows. The encoder paints each pixel
// row with the dot rows it covers, each by the share of the row it covers;
// given the rows, the dots that explain them best (least squares) are the
// picture's dots again, coding noise spread thin. Worked out here from the
// rows' spans, not from the encoder's own sums. With rows twice as many as
// the dots, each dot is the mean of its two rows.
class RowUnmixer {
 public:
  explicit RowUnmixer(int rows) : rows_(rows), weights_(rows) {
    std::vector<double> diagonal(kVgaHeight, 0.0), below(kVgaHeight, 0.0);  // below[k]: (k, k - 1)
    for (int row = 0; row < rows; ++row) {
      const double from = static_cast<double>(row) * kVgaHeight / rows, to = static_cast<double>(row + 1) * kVgaHeight / rows;
      for (int dot = static_cast<int>(from); dot < kVgaHeight && dot < to; ++dot) {
        const double share = std::min<double>(to, dot + 1) - std::max<double>(from, dot);
        if (share > 1e-12) weights_[row].push_back({dot, share * rows / kVgaHeight});
      }
      for (const auto& [dot, w] : weights_[row]) {
        diagonal[dot] += w * w;
        for (const auto& [other, v] : weights_[row]) {
          if (other == dot - 1) below[dot] += w * v;
        }
      }
    }
    // The normal equations are tridiagonal: factor them once (Thomas).
    upper_.assign(kVgaHeight, 0.0);
    pivot_.assign(kVgaHeight, 0.0);
    below_ = below;
    for (int k = 0; k < kVgaHeight; ++k) {
      pivot_[k] = diagonal[k] - (k > 0 ? below[k] * upper_[k - 1] : 0.0);
      if (k + 1 < kVgaHeight) upper_[k] = below[k + 1] / pivot_[k];
    }
  }

  // `sample(row)`: the picture's value at a row; out: a value a dot row.
  template <typename Sample>
  void Solve(const Sample& sample, std::array<double, kVgaHeight>& out) const {
    std::array<double, kVgaHeight> b{};
    for (int row = 0; row < rows_; ++row) {
      const double value = sample(row);
      for (const auto& [dot, w] : weights_[row]) b[dot] += w * value;
    }
    for (int k = 0; k < kVgaHeight; ++k) out[k] = (b[k] - (k > 0 ? below_[k] * out[k - 1] : 0.0)) / pivot_[k];
    for (int k = kVgaHeight - 2; k >= 0; --k) out[k] -= upper_[k] * out[k + 1];
  }

 private:
  int rows_;
  std::vector<std::vector<std::pair<int, double>>> weights_;
  std::vector<double> upper_, pivot_, below_;
};

const RowUnmixer& UnmixerFor(int rows) {
  static std::map<int, RowUnmixer> unmixers;
  auto found = unmixers.find(rows);
  if (found == unmixers.end()) found = unmixers.emplace(rows, RowUnmixer(rows)).first;
  return found->second;
}

// The VGA's 720 x 400 dots as the picture shows them, in RGB.
struct DotImage {
  std::vector<Rgb> dots = std::vector<Rgb>(kVgaWidth * kVgaHeight);
  const Rgb& At(int x, int y) const { return dots[y * kVgaWidth + x]; }
};

// A decoded frame (4:2:0, each dot two pixels wide and one chroma sample)
// back to dots.
DotImage DotsOfFrame(const AVFrame& frame) {
  DotImage image;
  const RowUnmixer& luma = UnmixerFor(frame.height);
  const RowUnmixer& chroma = UnmixerFor(frame.height / 2);
  std::array<double, kVgaHeight> y{}, u{}, v{};
  for (int x = 0; x < kVgaWidth; ++x) {
    luma.Solve([&](int row) {
      const std::uint8_t* p = frame.data[0] + row * frame.linesize[0] + 2 * x;
      return (p[0] + p[1]) / 2.0;
    }, y);
    chroma.Solve([&](int row) { return static_cast<double>(frame.data[1][row * frame.linesize[1] + x]); }, u);
    chroma.Solve([&](int row) { return static_cast<double>(frame.data[2][row * frame.linesize[2] + x]); }, v);
    for (int dot = 0; dot < kVgaHeight; ++dot) image.dots[dot * kVgaWidth + x] = RgbOf(y[dot], u[dot], v[dot]);
  }
  return image;
}

// A decoded RGB picture (the cover) back to dots.
DotImage DotsOfRgb(const AVFrame& frame) {
  DotImage image;
  const RowUnmixer& rows = UnmixerFor(frame.height);
  std::array<std::array<double, kVgaHeight>, 3> channel{};
  for (int x = 0; x < kVgaWidth; ++x) {
    for (int c = 0; c < 3; ++c) {
      rows.Solve([&](int row) {
        const std::uint8_t* p = frame.data[0] + row * frame.linesize[0] + 2 * x * 3 + c;
        return (p[0] + p[3]) / 2.0;
      }, channel[c]);
    }
    for (int dot = 0; dot < kVgaHeight; ++dot) {
      image.dots[dot * kVgaWidth + x] = Rgb{channel[0][dot], channel[1][dot], channel[2][dot]};
    }
  }
  return image;
}

std::array<std::array<int, kVgaCellWidth>, kVgaCellHeight> DotColours(const DotImage& image, int column, int row) {
  std::array<std::array<int, kVgaCellWidth>, kVgaCellHeight> colours{};
  for (int y = 0; y < kVgaCellHeight; ++y) {
    for (int x = 0; x < kVgaCellWidth; ++x) {
      colours[y][x] = NearestColour(image.At((column - 1) * kVgaCellWidth + x, (row - 1) * kVgaCellHeight + y));
    }
  }
  return colours;
}

// Where two glyphs look alike, the first in this order is taken: the
// printable characters, then the rest of the upper half, then the controls'.
const std::vector<int>& GlyphsInOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> out;
    for (int g = 32; g < 127; ++g) out.push_back(g);
    for (int g = 128; g < 256; ++g) out.push_back(g);
    for (int g = 0; g < 32; ++g) out.push_back(g);
    out.push_back(127);
    return out;
  }();
  return order;
}

int Mismatches(const DotMask& a, const VgaGlyph& glyph, bool underline) {
  int count = 0;
  for (int y = 0; y < kVgaCellHeight; ++y) {
    const unsigned line = underline && y >= kVgaCursorFirstLine && y <= kVgaCursorLastLine ? 0x1FFu : glyph[y];
    count += std::popcount(static_cast<unsigned>(a[y] ^ line));
  }
  return count;
}

// The glyph, colours and cursor nearest to what the cell shows: the two
// commonest colours as foreground and background (the background one of
// the eight a cell can have), the glyph with or without the underline cursor
// that differs from the lit dots in the fewest.
ReadCell ReadCellAt(const DotImage& image, int column, int row) {
  const auto colours = DotColours(image, column, row);
  std::array<int, 16> count{};
  for (const auto& line : colours)
    for (int c : line) ++count[c];
  std::array<int, 16> order{};
  for (int i = 0; i < 16; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  ReadCell best;
  if (count[order[1]] == 0) {
    best.cell = Cell{' ', 7, static_cast<std::uint8_t>(order[0])};
    return best;
  }
  int bestMiss = 1 << 30;
  for (int swap = 0; swap < 2; ++swap) {
    const int background = order[swap], foreground = order[1 - swap];
    if (background > 7) continue;
    DotMask mask{};
    for (int y = 0; y < kVgaCellHeight; ++y)
      for (int x = 0; x < kVgaCellWidth; ++x)
        if (colours[y][x] != background) mask[y] |= 1u << (kVgaCellWidth - 1 - x);
    for (int glyph : GlyphsInOrder()) {
      for (bool underline : {false, true}) {
        const int miss = Mismatches(mask, VgaGlyphFor(static_cast<std::uint8_t>(glyph)), underline);
        if (miss < bestMiss) {
          bestMiss = miss;
          best.cell = Cell{static_cast<std::uint8_t>(glyph), static_cast<std::uint8_t>(foreground),
                           static_cast<std::uint8_t>(background)};
          best.cursor = underline;
        }
      }
    }
  }
  return best;
}

struct ReadScreen {
  ScreenLayers layers;
  int cursorColumn = 0, cursorRow = 0;  // 0: no cursor seen
};

char Hex(int value) { return "0123456789abcdef"[value & 0x0F]; }

ReadScreen ReadDots(const DotImage& image) {
  ReadScreen out;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ReadCell read = ReadCellAt(image, column, row);
      if (read.cursor) out.cursorColumn = column, out.cursorRow = row;
      AppendUtf8(out.layers.characters[row - 1], kCp437ToUnicode[read.cell.glyph]);
      out.layers.foreground[row - 1] += read.cell.glyph == ' ' ? '.' : Hex(read.cell.foreground);
      out.layers.background[row - 1] += Hex(read.cell.background);
    }
  }
  return out;
}

// ---- the tests -------------------------------------------------------------

// The H.264 level each picture needs at each rate, from the standard's
// table: 1440 x 1080 is 6120 macroblocks a frame, 1440 x 800 is 4500.
int LevelWanted() {
  const bool tall = kShape == VideoShape::FourByThree;
  if (kFps == 60) return 42;
  return tall ? 40 : 32;
}

TEST(VideoFile, StreamsAreWhatWasAskedFor) {
  Decoded file;
  ReadFile(file);
  if (IsWebm()) {
    EXPECT_NE(file.container.find("webm"), std::string::npos) << file.container;
    EXPECT_EQ(file.videoCodec, AV_CODEC_ID_VP9);
    EXPECT_EQ(file.audioCodec, AV_CODEC_ID_OPUS);
  } else {
    EXPECT_NE(file.container.find("mp4"), std::string::npos) << file.container;
    EXPECT_EQ(file.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(file.profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(file.level, LevelWanted());
    EXPECT_EQ(file.audioCodec, AV_CODEC_ID_AAC);
  }
  // Within what a mail or a messenger takes.
  EXPECT_LT(file.bytes, 16'000'000);
  EXPECT_EQ(file.width, 1440);
  EXPECT_EQ(file.height, kShape == VideoShape::FourByThree ? 1080 : 800);
  EXPECT_EQ(file.pixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(file.colourSpace, AVCOL_SPC_BT709);
  EXPECT_EQ(file.colourRange, AVCOL_RANGE_MPEG);
  // Shown at 4:3, as the PC's monitor showed its 720 x 400 dots: by default
  // in the pixels themselves, so that a player, a poster image or a
  // re-encode that ignores the mark sees it too; with the exact dots by the
  // mark. Square dots are 9:5. MP4 keeps the pixel's shape exactly; WebM
  // keeps a display width in whole pixels (1067 for 1066.7).
  const double pixels = static_cast<double>(file.width) / file.height;
  const double aspect = file.aspect.num == 0 ? 1.0 : av_q2d(file.aspect);
  switch (kShape) {
    case VideoShape::FourByThree:
      EXPECT_NEAR(pixels / (4.0 / 3), 1.0, 0.005) << file.width << "x" << file.height;
      EXPECT_DOUBLE_EQ(aspect, 1.0) << file.aspect.num << ":" << file.aspect.den;
      break;
    case VideoShape::ExactDots:
      EXPECT_NEAR(pixels * aspect / (4.0 / 3), 1.0, IsWebm() ? 0.001 : 1e-12) << file.aspect.num << ":" << file.aspect.den;
      break;
    case VideoShape::SquareDots:
      EXPECT_DOUBLE_EQ(pixels, 9.0 / 5);
      EXPECT_DOUBLE_EQ(aspect, 1.0) << file.aspect.num << ":" << file.aspect.den;
      break;
  }
  EXPECT_EQ(av_cmp_q(file.frameRate, AVRational{kFps, 1}), 0);
  EXPECT_TRUE(file.steadyFrames);
  // As long as the show, title to the cleared screen, and the frame that
  // shows it; the sound as long, to within one encoder frame (21 ms).
  EXPECT_EQ(file.frames, TheShow().Frames());
  EXPECT_EQ(file.sampleRate, 48000);
  EXPECT_EQ(file.channels, 1);
  EXPECT_NEAR(static_cast<double>(file.sound.size()), TheShow().Frames() * 48000.0 / kFps, 1024.0);
}

TEST(VideoFile, IndexComesBeforeTheData) {
  if (IsWebm()) GTEST_SKIP() << "an MP4 matter";
  // Top-level boxes: size (32 bits, big-endian) and type.
  std::ifstream in(kFile, std::ios::binary);
  std::vector<std::string> boxes;
  for (int i = 0; i < 6 && in; ++i) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) break;
    const std::uint64_t size = (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    if (size < 8) break;
    in.seekg(static_cast<std::streamoff>(size - 8), std::ios::cur);
  }
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat);
}

// Every sung syllable: its characters' cells, and its moment in the video.
struct Syllable {
  std::string text;
  std::uint64_t videoMs;
  std::vector<std::pair<int, int>> cells;
  std::size_t pauseCall = 0;  // the wait that holds it
};

std::vector<Syllable> Syllables() {
  const Show& show = TheShow();
  const auto& calls = show.console.calls();
  std::vector<Syllable> out;
  const std::size_t first = show.IndexOf(Kind::WriteText, "D");
  const std::size_t credit = show.IndexOf(Kind::WriteText, testing::Cp437Of(testing::GoldenWords().credit));
  for (std::size_t i = first; i < credit; ++i) {
    if (calls[i].kind != Kind::WriteText || calls[i].text.size() != 1 || calls[i - 1].kind != Kind::MoveCursor) continue;
    const std::uint64_t at = show.VideoMs(i);
    if (out.empty() || out.back().videoMs != at) out.push_back(Syllable{"", at, {}});
    out.back().text += calls[i].text;
    out.back().cells.emplace_back(calls[i - 1].first, calls[i - 1].second);
    std::size_t pause = i;
    while (calls[pause].kind != Kind::Pause) ++pause;
    out.back().pauseCall = pause;
  }
  return out;
}

// Puts an ASCII character in a row of UTF-8 glyphs at a 1-based column.
void SetCharacter(std::string& row, int column, char character) {
  std::size_t at = 0;
  for (int c = 1; c < column; ++c) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
  }
  std::size_t length = 1;
  while (at + length < row.size() && (static_cast<unsigned char>(row[at + length]) & 0xC0) == 0x80) ++length;
  row.replace(at, length, 1, character);
}

// The screen's moments, each on the first frame at or after it.
struct Moment {
  const char* name;
  std::int64_t frame;
  ScreenLayers expected;
  int cursorColumn, cursorRow;
};

ScreenLayers Golden(const std::string& name) {
  ScreenLayers layers;
  EXPECT_TRUE(testing::LoadLayers(name, layers)) << "no golden screen " << name << " (make goldens writes it)";
  return layers;
}

// A scene's golden screen with the cells of its first syllable lit.
ScreenLayers SceneWithFirstSyllable(const std::string& name, int row, int fromColumn, int toColumn) {
  ScreenLayers layers;
  EXPECT_TRUE(testing::LoadLayers(name, layers)) << name;
  for (int column = fromColumn; column <= toColumn; ++column) layers.foreground[row - 1][column - 1] = 'f';
  return layers;
}

// The scene's golden screen with every syllable sung on it up to `last` lit.
constexpr std::size_t kChorusFirstSyllable = 45;
ScreenLayers LitThrough(const std::vector<Syllable>& sung, std::size_t last) {
  const bool chorusScene = last >= kChorusFirstSyllable;
  ScreenLayers lit;
  EXPECT_TRUE(testing::LoadLayers(chorusScene ? "chorus_scene.txt" : "verse_scene.txt", lit));
  for (std::size_t k = chorusScene ? kChorusFirstSyllable : 0; k <= last; ++k) {
    for (std::size_t c = 0; c < sung[k].cells.size(); ++c) {
      const auto [column, row] = sung[k].cells[c];
      // Sung over the board's gray words, which it may also correct.
      SetCharacter(lit.characters[row - 1], column, sung[k].text[c]);
      lit.foreground[row - 1][column - 1] = sung[k].text[c] == ' ' ? '.' : 'f';
    }
  }
  return lit;
}

TEST(VideoFile, ScreensAtTheirMomentsMatchTheGoldenScreens) {
  const Show& show = TheShow();
  const std::size_t verse = show.IndexOf(Kind::WriteText, "D");
  const std::size_t chorus = show.IndexOf(Kind::WriteText, "J");
  const std::size_t credit = show.IndexOf(Kind::WriteText, testing::Cp437Of(testing::GoldenWords().credit));
  const std::size_t end = show.console.calls().size();
  const testing::ShowWords& words = testing::GoldenWords();
  // The golden answer screen has "y" typed; this file's answer stands there.
  ScreenLayers answerScreen = Golden("answer_screen.txt");
  SetCharacter(answerScreen.characters[words.promptRow - 1], words.answerColumn, kAnswer[0]);
  std::vector<std::string> names(7);  // the first seven are named below
  std::vector<Moment> moments = {
      {"title", FrameAtOrAfter(kCardMs, kFps), Golden("title_screen.txt"), 1, words.promptRow},
      {"prompt", FrameAtOrAfter(kPromptMs, kFps), Golden("prompt_screen.txt"), words.answerColumn, words.promptRow},
      {"answer", FrameAtOrAfter(kPromptMs + kFirstKeyAfterPromptMs, kFps), answerScreen, words.answerColumn + 1,
       words.promptRow},
      {"verse scene", FrameAtOrAfter(show.VideoMs(verse), kFps), SceneWithFirstSyllable("verse_scene.txt", 5, 20, 23),
       24, 5},
      {"chorus scene", FrameAtOrAfter(show.VideoMs(chorus), kFps),
       SceneWithFirstSyllable("chorus_scene.txt", 16, 13, 15), 16, 16},
      {"credit", FrameAtOrAfter(show.VideoMs(credit), kFps), Golden("credit_screen.txt"), 1, 22},
      {"end", show.Frames() - 1, testing::LayersOf(show.ScreenBefore(end)), 1, 1},
  };
  // A table of syllables across the verse and both chorus passes.
  const std::vector<Syllable> sung = Syllables();
  for (std::size_t i : {std::size_t{12}, std::size_t{26}, std::size_t{44},   // verse: ends of lines 1 and 3, its last
                        std::size_t{55}, std::size_t{69},                   // chorus pass 1: its middle, its end
                        std::size_t{70}, std::size_t{85}, std::size_t{94}}) {  // pass 2: its first, a middle, the last
    const TextScreen held = show.ScreenBefore(sung[i].pauseCall);
    moments.push_back(Moment{"", FrameAtOrAfter(sung[i].videoMs, kFps), LitThrough(sung, i), held.CursorColumn(),
                             held.CursorRow()});
    names.push_back("syllable " + std::to_string(i + 1) + " \"" + sung[i].text + "\"");
  }
  for (std::size_t i = 0; i < moments.size(); ++i) {
    if (i < names.size() && !names[i].empty()) moments[i].name = names[i].c_str();
  }
  // The card from the first frame to the last before the title, the cursor
  // after its last words.
  ScreenLayers card;
  if (kCard) {
    EXPECT_TRUE(testing::LoadLayers("card_all_three.txt", card));
    moments.push_back(Moment{"the card's first frame", 0, card, 71, 16});
    moments.push_back(Moment{"the card's last frame", FrameAtOrAfter(kCardMs, kFps) - 1, card, 71, 16});
  }
  std::map<std::int64_t, const Moment*> wanted;
  for (const Moment& m : moments) wanted[m.frame] = &m;
  int seen = 0;
  Decoded file;
  ReadFile(file, [&](std::int64_t index, const AVFrame& frame) {
    const auto found = wanted.find(index);
    if (found == wanted.end()) return;
    ++seen;
    const Moment& m = *found->second;
    const ReadScreen read = ReadDots(DotsOfFrame(frame));
    EXPECT_EQ(testing::DescribeDifferences(m.expected, read.layers), "") << m.name << " at frame " << index;
    // The cursor blinks: where it shows, it stands where the show left it.
    if (CursorLitOnFrame(index, kFps)) {
      EXPECT_EQ(read.cursorColumn, m.cursorColumn) << m.name;
      EXPECT_EQ(read.cursorRow, m.cursorRow) << m.name;
    } else {
      EXPECT_EQ(read.cursorColumn, 0) << m.name;
    }
  });
  EXPECT_EQ(seen, static_cast<int>(moments.size()));
}

TEST(VideoFile, EverySyllableIsLitFirstOnTheFrameOfItsMoment) {
  const std::vector<Syllable> syllables = Syllables();
  // The verse and both chorus passes: every note but the first ending's
  // "^~", which lights nothing.
  ASSERT_EQ(syllables.size(), 45u + 2 * 20 + 6 + 5 - 1);
  // Frames to look at: each syllable's and the one before it.
  std::map<std::int64_t, std::vector<std::pair<std::size_t, bool>>> looks;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const std::int64_t frame = FrameAtOrAfter(syllables[i].videoMs, kFps);
    looks[frame].emplace_back(i, true);
    looks[frame - 1].emplace_back(i, false);
  }
  std::vector<int> litOn(syllables.size(), -1), darkBefore(syllables.size(), -1);
  Decoded file;
  ReadFile(file, [&](std::int64_t index, const AVFrame& frame) {
    const auto found = looks.find(index);
    if (found == looks.end()) return;
    const DotImage dots = DotsOfFrame(frame);
    for (const auto& [which, atMoment] : found->second) {
      int white = 0;
      for (const auto& [column, row] : syllables[which].cells) {
        const ReadCell cell = ReadCellAt(dots, column, row);
        const char wanted = syllables[which].text[white];
        // A blank looks the same in white as in dark gray.
        if (cell.cell.glyph == static_cast<std::uint8_t>(wanted) && (wanted == ' ' || cell.cell.foreground == 15)) ++white;
      }
      const bool allLit = white == static_cast<int>(syllables[which].cells.size());
      (atMoment ? litOn : darkBefore)[which] = allLit ? 1 : 0;
    }
  });
  double worstMs = 0;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    if (litOn[i] == 1 && darkBefore[i] == 0) {
      worstMs = std::max(worstMs, FrameAtOrAfter(syllables[i].videoMs, kFps) * 1000.0 / kFps - syllables[i].videoMs);
    }
    EXPECT_EQ(litOn[i], 1) << "\"" << syllables[i].text << "\" at " << syllables[i].videoMs << " ms is not lit on frame "
                           << FrameAtOrAfter(syllables[i].videoMs, kFps);
    EXPECT_EQ(darkBefore[i], 0) << "\"" << syllables[i].text << "\" is lit before its frame";
  }
  // Within a frame, at either rate.
  EXPECT_LT(worstMs, 1000.0 / kFps);
  std::printf("worst syllable's first lit frame after its moment: %.2f ms\n", worstMs);
}

// Tones as the show asks for them, in video time.
struct Tone {
  std::uint16_t hz;
  std::uint64_t startMs, endMs;
};

std::vector<Tone> Tones() {
  const Show& show = TheShow();
  std::vector<Tone> out;
  for (std::size_t i = 0; i < show.console.calls().size(); ++i) {
    const ConsoleCall& c = show.console.calls()[i];
    if (c.kind == Kind::ToneOn) out.push_back(Tone{static_cast<std::uint16_t>(c.first), show.VideoMs(i), 0});
    if (c.kind == Kind::ToneOff && !out.empty() && out.back().endMs == 0) out.back().endMs = show.VideoMs(i);
  }
  return out;
}

constexpr double kRate = 48000;
// The tone's peak in the file: the synth's, at the video's loudness.
constexpr float kLevel = ToneSynth::kLevel * kVideoSoundGain;

double Peak(const std::vector<float>& s, double fromMs, double toMs) {
  float peak = 0;
  for (auto i = static_cast<std::size_t>(std::max(0.0, fromMs * 48)); i < std::min(s.size(), static_cast<std::size_t>(toMs * 48)); ++i)
    peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// Rising zero crossings, interpolated, in samples.
std::vector<double> RisingCrossings(const std::vector<float>& s, double fromMs, double toMs) {
  std::vector<double> out;
  for (auto i = static_cast<std::size_t>(fromMs * 48) + 1; i < std::min(s.size(), static_cast<std::size_t>(toMs * 48)); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) out.push_back(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
  }
  return out;
}

TEST(VideoFile, TonesSoundAtTheTimersPitchOnTheirSyllablesFrames) {
  Decoded file;
  ReadFile(file);
  const std::vector<float>& s = file.sound;
  const std::vector<Tone> tones = Tones();
  if (!TonesOn()) {
    ASSERT_TRUE(tones.empty());
    // The silent show: a track as long as the pictures, with nothing in it.
    EXPECT_NEAR(static_cast<double>(s.size()), file.frames * kRate / kFps, 1024.0);
    EXPECT_LT(Peak(s, 0, s.size() / 48.0), 1e-3);
    return;
  }
  ASSERT_EQ(tones.size(), 45u + 2 * 20 + 6 + 5);  // one a sung note
  double worstStartMs = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const Tone& t = tones[i];
    const double pitch = PcTimerPitchHz(t.hz);
    // Pitch, from the crossings of the note's steady middle.
    const std::vector<double> crossings = RisingCrossings(s, t.startMs + 10.0, t.endMs - 10.0);
    ASSERT_GE(crossings.size(), 3u) << t.hz << " at " << t.startMs;
    const double measured = (crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
    EXPECT_NEAR(measured, pitch, pitch * 0.005) << t.hz << " at " << t.startMs << " ms";
    EXPECT_GT(Peak(s, t.startMs + 10.0, t.endMs - 10.0), kLevel * 0.8) << t.startMs;

    const bool fromSilence = i == 0 || tones[i - 1].endMs < t.startMs;
    const double frameMs = FrameAtOrAfter(t.startMs, kFps) * 1000.0 / kFps;
    double startMs = -1;
    if (fromSilence) {
      // No click: the first half millisecond is still inside the fade.
      EXPECT_LT(Peak(s, t.startMs - 2.0, t.startMs + 0.5), kLevel * 0.5) << "click at " << t.startMs;
      for (std::size_t k = static_cast<std::size_t>((t.startMs - 20.0) * 48); k < s.size(); ++k) {
        if (std::fabs(s[k]) > kLevel * 0.5) {
          startMs = k / 48.0;
          break;
        }
      }
    } else if (tones[i - 1].hz != t.hz) {
      // From the note before without a break, in phase: the change lies in
      // the first period that is not the old one, where the phase ran at the
      // old rate, then at the new.
      const double before = kRate / PcTimerPitchHz(tones[i - 1].hz), after = kRate / pitch;
      const std::vector<double> near = RisingCrossings(s, t.startMs - 30.0, t.startMs + 30.0);
      for (std::size_t k = 1; k < near.size(); ++k) {
        const double period = near[k] - near[k - 1];
        if (std::fabs(period - before) > 0.25 * std::fabs(after - before)) {
          const double sinceCrossing = (1 - period / after) / (1 / before - 1 / after);
          startMs = (near[k - 1] + std::clamp(sinceCrossing, 0.0, period)) / 48.0;
          break;
        }
      }
      // No click: no period around the change is shorter or longer than the
      // two notes' own, as a jump in the wave's phase would make one.
      for (std::size_t k = 1; k < near.size(); ++k) {
        const double period = near[k] - near[k - 1];
        EXPECT_GT(period, std::min(before, after) * 0.93) << "click at " << t.startMs;
        EXPECT_LT(period, std::max(before, after) * 1.07) << "click at " << t.startMs;
      }
    }
    if (startMs >= 0) {
      EXPECT_LE(std::fabs(startMs - frameMs), 1000.0 / kFps) << t.hz << " at " << t.startMs << " ms";
      // Closer still: on its own moment, the sound not shifted against the
      // pictures (out of silence the fade reaches half its level 1.5 ms in).
      // Measured: within 0.5 ms in the MP4, 1.1 ms in the WebM (Opus).
      const double fadeMs = fromSilence ? ToneSynth::kRampMs / 2 : 0.0;
      EXPECT_NEAR(startMs - fadeMs, static_cast<double>(t.startMs), 2.0) << t.hz << " at " << t.startMs << " ms";
      worstStartMs = std::max(worstStartMs, std::fabs(startMs - frameMs));
    }
    const bool toSilence = i + 1 == tones.size() || tones[i + 1].startMs > t.endMs;
    if (toSilence) {
      // It fades out and is gone: no ringing, no cut-off click after it.
      EXPECT_LT(Peak(s, t.endMs + 5.0, t.endMs + 10.0), kLevel * 0.08) << "after " << t.endMs;
      // Rests are silent.
      const double restEnd = i + 1 == tones.size() ? s.size() / 48.0 : tones[i + 1].startMs - 5.0;
      EXPECT_LT(Peak(s, t.endMs + 10.0, restEnd), kLevel * 0.04) << "rest after " << t.endMs;
    }
  }
  // Before the first note (the title and the prompt): silence.
  EXPECT_LT(Peak(s, 0, tones.front().startMs - 5.0), kLevel * 0.04);
  std::printf("worst tone start against its syllable's frame: %.2f ms\n", worstStartMs);
}

// ---- the sound's level and coding ------------------------------------------

// The sound track as the console makes it, at the file's level: what the
// encoder was given.
std::vector<float> SoundAsMade() {
  struct Keeping : VideoSink {
    std::vector<float> sound;
    void Frame(const TextScreen&, bool, bool) override {}
    void Sound(const float* samples, std::size_t count) override { sound.insert(sound.end(), samples, samples + count); }
  } sink;
  VideoConsole console(sink, kAnswer, kFps);
  RunProgram(console);
  console.Finish();
  for (float& sample : sink.sound) sample *= kVideoSoundGain;
  return sink.sound;
}

TEST(VideoFile, CodingErrorStaysFarBelowTheToneOverTheWholeShow) {
  if (!TonesOn()) GTEST_SKIP() << "a silent show: no tone to code";
  Decoded file;
  ReadFile(file);
  const std::vector<float>& heard = file.sound;
  const std::vector<float> made = SoundAsMade();
  // The decoder's samples line up with those made (the file says how many
  // the encoder put before them); the best alignment a few samples either
  // way is taken all the same, so that only the coding error is measured.
  auto sampleAt = [&](std::size_t i, int lag) {
    const std::int64_t at = static_cast<std::int64_t>(i) + lag;
    return at >= 0 && at < static_cast<std::int64_t>(heard.size()) ? heard[at] : 0.0f;
  };
  int bestLag = 0;
  double bestMatch = -1e300;
  for (int lag = -48; lag <= 48; ++lag) {
    double match = 0;
    for (std::size_t i = 0; i < made.size(); i += 3) match += made[i] * sampleAt(i, lag);
    if (match > bestMatch) bestMatch = match, bestLag = lag;
  }
  double tone = 0, error = 0, worstPieceDb = 1e9;
  double pieceTone = 0, pieceError = 0;
  constexpr std::size_t kPiece = 4800;  // 0.1 s
  for (std::size_t i = 0; i < made.size(); ++i) {
    const double e = sampleAt(i, bestLag) - made[i];
    tone += made[i] * made[i];
    error += e * e;
    pieceTone += made[i] * made[i];
    pieceError += e * e;
    if ((i + 1) % kPiece == 0) {
      // Pieces that are mostly tone, not a rest.
      if (pieceTone > kPiece * kLevel * kLevel / 2) worstPieceDb = std::min(worstPieceDb, 10 * std::log10(pieceTone / pieceError));
      pieceTone = pieceError = 0;
    }
  }
  const double db = 10 * std::log10(tone / error);
  EXPECT_GE(db, 30.0) << "the coding error over the whole show, below the tone";
  std::printf("coding error below the tone: %.1f dB over the whole show, %.1f dB in its worst 0.1 s; aligned at %d samples\n",
              db, worstPieceDb, bestLag);
}

// Runs a program (no shell) and gives what it wrote on stderr.
std::string ErrorsOf(const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << ": " << text;
  return text;
}

// The number after `label` in FFmpeg's loudness summary.
double SummaryValue(const std::string& log, const std::string& label) {
  const std::size_t summary = log.rfind("Summary:");
  if (summary == std::string::npos) return NAN;
  const std::size_t at = log.find(label, summary);
  return at == std::string::npos ? NAN : std::atof(log.c_str() + at + label.size());
}

TEST(VideoFile, LoudnessIsTheCommonTargetAndPeaksStayBelowTheLimit) {
  if (!TonesOn()) GTEST_SKIP() << "a silent show";
  // FFmpeg's own meter (EBU R 128, ITU-R BS.1770: K-weighted, gated, true
  // peak from the signal four times oversampled), on the file as decoded.
  const std::string log = ErrorsOf({Env("FROSTWHIM_FFMPEG", "/usr/bin/ffmpeg"), "-nostdin", "-hide_banner", "-nostats",
                                    "-i", kFile, "-map", "0:a", "-af", "ebur128=peak=true:framelog=verbose", "-f",
                                    "null", "-"});
  const double integrated = SummaryValue(log, "I:");
  const double peak = SummaryValue(log, "Peak:");
  EXPECT_NEAR(integrated, -16.0, 1.0) << log.substr(log.rfind("Summary:") == std::string::npos ? 0 : log.rfind("Summary:"));
  EXPECT_LE(peak, -1.0);
  std::printf("integrated loudness %.1f LUFS, true peak %.1f dBTP\n", integrated, peak);
}

// ---- the cover and the colours ---------------------------------------------

TEST(VideoFile, CoverIsTheChorusWithItsWholeBoardLit) {
  if (IsWebm()) GTEST_SKIP() << "WebM has no place for a picture of the file";
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, kFile.c_str(), nullptr, nullptr), 0) << kFile;
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  const AVStream* cover = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) cover = format->streams[i];
  }
  ASSERT_NE(cover, nullptr) << "no cover";
  Decoder decoder;
  decoder.Open(cover);
  ASSERT_EQ(avcodec_send_packet(decoder.context, &cover->attached_pic), 0);
  ASSERT_EQ(avcodec_send_packet(decoder.context, nullptr), 0);  // the decoder's threads give it up
  AVFrame* picture = av_frame_alloc();
  ASSERT_EQ(avcodec_receive_frame(decoder.context, picture), 0);
  // Lossless, in square pixels, shaped as the video is shown.
  EXPECT_EQ(cover->codecpar->codec_id, AV_CODEC_ID_PNG);
  ASSERT_EQ(picture->format, AV_PIX_FMT_RGB24);
  EXPECT_EQ(picture->width, CoverFor(kShape).width);
  EXPECT_EQ(picture->height, CoverFor(kShape).height);
  const ReadScreen read = ReadDots(DotsOfRgb(*picture));
  const std::vector<Syllable> sung = Syllables();
  if (kCard) {
    // A video that begins with the card has the card as its cover.
    ScreenLayers card;
    ASSERT_TRUE(testing::LoadLayers("card_all_three.txt", card));
    EXPECT_EQ(testing::DescribeDifferences(card, read.layers), "");
  } else {
    EXPECT_EQ(testing::DescribeDifferences(LitThrough(sung, sung.size() - 1), read.layers), "");
  }
  EXPECT_EQ(read.cursorColumn, 0) << "a cover without the cursor";
  av_frame_free(&picture);
  avformat_close_input(&format);
}

TEST(VideoFile, ColoursAreTheVgasAwayFromGlyphEdges) {
  // The chorus scene's first frame, as the VGA draws it.
  const Show& show = TheShow();
  const std::vector<Syllable> sung = Syllables();
  const std::int64_t wanted = FrameAtOrAfter(sung[kChorusFirstSyllable].videoMs, kFps);
  VgaFrame dots{};
  RenderVgaFrame(show.ScreenBefore(sung[kChorusFirstSyllable].pauseCall), CursorLitOnFrame(wanted, kFps), dots);
  const auto& palette = Bt709Palette();
  // Every sample whose dots, and their neighbours all round, are one colour.
  auto sameAround = [&](int rows, int row, int dotX) {
    const double from = static_cast<double>(row) * kVgaHeight / rows, to = static_cast<double>(row + 1) * kVgaHeight / rows;
    const int first = std::max(0, static_cast<int>(std::floor(from)) - 1);
    const int last = std::min(kVgaHeight - 1, static_cast<int>(std::ceil(to)));
    const int colour = dots[first * kVgaWidth + dotX];
    for (int y = first; y <= last; ++y)
      for (int x = std::max(0, dotX - 1); x <= std::min(kVgaWidth - 1, dotX + 1); ++x)
        if (dots[y * kVgaWidth + x] != colour) return -1;
    return colour;
  };
  double worstLuma = 0, worstChroma = 0;
  long samples = 0, chromaSamples = 0, lumaOff = 0, chromaOff = 0;
  Decoded file;
  ReadFile(file, [&](std::int64_t index, const AVFrame& frame) {
    if (index != wanted) return;
    for (int row = 0; row < frame.height; ++row) {
      for (int x = 0; x < frame.width; ++x) {
        const int colour = sameAround(frame.height, row, x / 2);
        if (colour < 0) continue;
        const double off = std::fabs(frame.data[0][row * frame.linesize[0] + x] - palette[colour].y);
        worstLuma = std::max(worstLuma, off);
        ++samples;
        if (off > 3) ++lumaOff;
      }
    }
    for (int row = 0; row < frame.height / 2; ++row) {
      for (int x = 0; x < frame.width / 2; ++x) {
        const int colour = sameAround(frame.height / 2, row, x);
        if (colour < 0) continue;
        const double off = std::max(std::fabs(frame.data[1][row * frame.linesize[1] + x] - palette[colour].u),
                                    std::fabs(frame.data[2][row * frame.linesize[2] + x] - palette[colour].v));
        worstChroma = std::max(worstChroma, off);
        ++chromaSamples;
        if (off > 3) ++chromaOff;
      }
    }
  });
  // Most of the picture is away from an edge; there the colours are the
  // palette's but for the coder's rounding, on the scene's very first frame
  // too (coded as a change from the screen before, libvpx's left ringing
  // in 0.6 % of it, up to 31 steps off).
  EXPECT_GT(samples, 1440L * file.height * 3 / 4);
  EXPECT_LT(lumaOff, samples / 1000);
  EXPECT_LT(chromaOff, chromaSamples / 1000);
  EXPECT_LE(worstLuma, 12);
  EXPECT_LE(worstChroma, 12);
  std::printf("colours away from glyph edges: worst luma %.0f, chroma %.0f steps off; more than 3 steps off: "
              "%.3f %% of luma, %.3f %% of chroma samples\n",
              worstLuma, worstChroma, lumaOff * 100.0 / samples, chromaOff * 100.0 / chromaSamples);
}

}  // namespace
}  // namespace frostwhim

#include "video/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pc/vga.h"

namespace frostwhim {
namespace {

constexpr int kWidth = kVgaWidth * kVideoDotScale;    // 1440
constexpr int kHeight = kVgaHeight * kVideoDotScale;  // 800

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// `doing` empty: the system's own words say it (a full disk, a lost drive).
void Check(int code, const std::string& doing) {
  if (code < 0) throw VideoError(doing.empty() ? ErrorText(code) : doing + ": " + ErrorText(code));
}

// The 16 colours as limited-range BT.709 luma and chroma (the stream says
// so), each rounded once. A VGA dot is 2 x 2 pixels, so each of its chroma
// samples in 4:2:0 belongs to one dot alone and the colours come through
// the subsampling untouched; that is why the frames are converted here,
// from the palette, rather than by a general scaler.
struct Yuv {
  std::uint8_t y, u, v;
};
std::array<Yuv, 16> Bt709Palette() {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  std::array<Yuv, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double r = kVgaPalette[i].red / 255.0, g = kVgaPalette[i].green / 255.0, b = kVgaPalette[i].blue / 255.0;
    const double y = kr * r + kg * g + kb * b;
    const double u = (b - y) / (2 * (1 - kb));
    const double v = (r - y) / (2 * (1 - kr));
    out[i] = Yuv{static_cast<std::uint8_t>(std::lround(16 + 219 * y)),
                 static_cast<std::uint8_t>(std::lround(128 + 224 * u)),
                 static_cast<std::uint8_t>(std::lround(128 + 224 * v))};
  }
  return out;
}

struct Codecs {
  const char* muxer;
  const char* video;
  const char* audio;
  int audioBitRate;
};

Codecs CodecsFor(VideoFormat format) {
  // Mono at these rates leaves the square wave's harmonics audible to the
  // top of the band; the file stays small beside the picture.
  if (format == VideoFormat::WebM) return {"webm", "libvpx-vp9", "libopus", 96000};
  return {"mp4", "libx264", "aac", 128000};
}

}  // namespace

struct VideoEncoder::State {
  VideoOptions options;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  std::array<Yuv, 16> palette = Bt709Palette();
  VgaFrame dots{};
  std::int64_t framesWritten = 0;
  std::int64_t samplesSent = 0;
  std::vector<float> pending;  // sound not yet a whole audio frame
  int audioFrameSize = 0;
  bool opened = false;

  ~State() {
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  void Open(const std::string& path) {
    // Our own messages say what went wrong; the libraries' notes on every
    // run (the encoder's statistics) are not for the user.
    av_log_set_level(AV_LOG_ERROR);
    const Codecs codecs = CodecsFor(options.format);
    // "file:" so that a name with a colon in it is never taken for a protocol.
    const std::string url = "file:" + path;
    Check(avformat_alloc_output_context2(&format, nullptr, codecs.muxer, url.c_str()), "cannot set up the file");
    OpenVideo(codecs);
    OpenAudio(codecs);
    Check(avio_open(&format->pb, url.c_str(), AVIO_FLAG_WRITE), "");
    AVDictionary* muxerOptions = nullptr;
    // The index at the front, so that a phone or a browser plays the file
    // while it is still arriving.
    if (options.format == VideoFormat::Mp4) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    const int written = avformat_write_header(format, &muxerOptions);
    av_dict_free(&muxerOptions);
    Check(written, "");
    packet = av_packet_alloc();
    if (packet == nullptr) throw VideoError("out of memory");
  }

  void OpenVideo(const Codecs& codecs) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.video);
    if (codec == nullptr) throw VideoError(std::string("this FFmpeg has no ") + codecs.video + " encoder");
    video = avcodec_alloc_context3(codec);
    if (video == nullptr) throw VideoError("out of memory");
    video->width = kWidth;
    video->height = kHeight;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, kVideoFramesPerSecond};
    video->framerate = AVRational{kVideoFramesPerSecond, 1};
    video->sample_aspect_ratio = options.squarePixels ? AVRational{1, 1}
                                                      : AVRational{kVgaDotAspectWidth, kVgaDotAspectHeight};
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    // A key frame every 4 s, so that a player can seek in the show.
    video->gop_size = 4 * kVideoFramesPerSecond;
    // More threads than this only wait on each other over frames this alike
    // (measured: 4 threads make the show faster than 8 or 12).
    video->thread_count = 4;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (options.format == VideoFormat::Mp4) {
      av_dict_set(&settings, "profile", "high", 0);
      av_dict_set(&settings, "preset", "veryfast", 0);
      // Flat colours and hard edges: a drawing, not a film.
      av_dict_set(&settings, "tune", "animation", 0);
      av_dict_set(&settings, "crf", "20", 0);
      // Nearly every frame repeats the one before, which P frames of skipped
      // blocks carry for a few bytes; B frames and the look-ahead that plans
      // them cost more time than they save here (docs/benchmarks.md).
      av_dict_set(&settings, "x264-params", "bframes=0:rc-lookahead=0:mbtree=0", 0);
    } else {
      // libvpx's "good" mode takes longer than the show itself; its
      // real-time mode at its fastest costs a few per cent more bytes
      // (docs/benchmarks.md). No frames held back: none would be worth the
      // wait.
      av_dict_set(&settings, "deadline", "realtime", 0);
      av_dict_set(&settings, "cpu-used", "8", 0);
      av_dict_set(&settings, "lag-in-frames", "0", 0);
      av_dict_set(&settings, "row-mt", "1", 0);
      av_dict_set(&settings, "tile-columns", "2", 0);
      av_dict_set(&settings, "crf", "30", 0);
      av_dict_set(&settings, "b", "0", 0);
    }
    const int opened = avcodec_open2(video, codec, &settings);
    av_dict_free(&settings);
    Check(opened, std::string("cannot start the ") + codecs.video + " encoder");
    videoStream = avformat_new_stream(format, nullptr);
    if (videoStream == nullptr) throw VideoError("out of memory");
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->r_frame_rate = video->framerate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    Check(avcodec_parameters_from_context(videoStream->codecpar, video), "cannot describe the video stream");

    picture = av_frame_alloc();
    if (picture == nullptr) throw VideoError("out of memory");
    picture->format = video->pix_fmt;
    picture->width = kWidth;
    picture->height = kHeight;
    Check(av_frame_get_buffer(picture, 0), "cannot make a picture");
  }

  void OpenAudio(const Codecs& codecs) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.audio);
    if (codec == nullptr) throw VideoError(std::string("this FFmpeg has no ") + codecs.audio + " encoder");
    audio = avcodec_alloc_context3(codec);
    if (audio == nullptr) throw VideoError("out of memory");
    audio->sample_rate = kVideoSampleRate;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->bit_rate = codecs.audioBitRate;
    audio->time_base = AVRational{1, kVideoSampleRate};
    // The samples are floats; both encoders take them planar or packed,
    // which for one channel is the same buffer.
    audio->sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) {
        audio->sample_fmt = *f;
        break;
      }
    }
    if (audio->sample_fmt == AV_SAMPLE_FMT_NONE) throw VideoError(std::string(codecs.audio) + " takes no float samples");
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(audio, codec, nullptr), std::string("cannot start the ") + codecs.audio + " encoder");
    audioStream = avformat_new_stream(format, nullptr);
    if (audioStream == nullptr) throw VideoError("out of memory");
    audioStream->time_base = audio->time_base;
    Check(avcodec_parameters_from_context(audioStream->codecpar, audio), "cannot describe the sound stream");
    audioFrameSize = audio->frame_size > 0 ? audio->frame_size : 960;
    samples = av_frame_alloc();
    if (samples == nullptr) throw VideoError("out of memory");
  }

  void Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int received = avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      Check(received, "cannot encode");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(format, packet), "");
    }
  }

  void Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame), "cannot encode");
    Drain(codec, stream);
    // A write that failed inside the file layer's buffer shows here first.
    if (format->pb->error < 0) Check(format->pb->error, "");
  }

  void Convert() {
    Check(av_frame_make_writable(picture), "cannot make a picture");
    for (int dotRow = 0; dotRow < kVgaHeight; ++dotRow) {
      const std::uint8_t* dots = DotsRow(dotRow);
      std::uint8_t* luma0 = picture->data[0] + 2 * dotRow * picture->linesize[0];
      std::uint8_t* luma1 = luma0 + picture->linesize[0];
      std::uint8_t* blue = picture->data[1] + dotRow * picture->linesize[1];
      std::uint8_t* red = picture->data[2] + dotRow * picture->linesize[2];
      for (int x = 0; x < kVgaWidth; ++x) {
        const Yuv& c = palette[dots[x] & 0x0F];
        luma0[2 * x] = luma0[2 * x + 1] = luma1[2 * x] = luma1[2 * x + 1] = c.y;
        blue[x] = c.u;
        red[x] = c.v;
      }
    }
  }
  const std::uint8_t* DotsRow(int row) const { return dots.data() + row * kVgaWidth; }

  void SendSamples(const float* data, int count) {
    av_frame_unref(samples);
    samples->format = audio->sample_fmt;
    samples->sample_rate = audio->sample_rate;
    samples->nb_samples = count;
    Check(av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout), "cannot make sound");
    Check(av_frame_get_buffer(samples, 0), "cannot make sound");
    std::copy(data, data + count, reinterpret_cast<float*>(samples->data[0]));
    samples->pts = samplesSent;
    samplesSent += count;
    Send(audio, audioStream, samples);
  }
};

VideoEncoder::VideoEncoder(const std::string& path, const VideoOptions& options) : state_(std::make_unique<State>()) {
  state_->options = options;
  state_->Open(path);
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::Frame(const TextScreen& screen, bool cursorLit, bool unchanged) {
  State& s = *state_;
  if (s.options.stopAsked && s.options.stopAsked()) throw VideoError("stopped");
  // An unchanged picture is sent again as it was converted: the encoder
  // still gets a frame for every 1/60 s, so the rate stays constant.
  if (!unchanged || s.framesWritten == 0) {
    RenderVgaFrame(screen, cursorLit, s.dots);
    s.Convert();
  }
  s.picture->pts = s.framesWritten++;
  s.Send(s.video, s.videoStream, s.picture);
  if (s.options.progress) s.options.progress(s.framesWritten);
}

void VideoEncoder::Sound(const float* samples, std::size_t count) {
  State& s = *state_;
  s.pending.insert(s.pending.end(), samples, samples + count);
  std::size_t used = 0;
  while (s.pending.size() - used >= static_cast<std::size_t>(s.audioFrameSize)) {
    s.SendSamples(s.pending.data() + used, s.audioFrameSize);
    used += s.audioFrameSize;
  }
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
}

void VideoEncoder::Finish() {
  State& s = *state_;
  if (!s.pending.empty()) {
    // The last piece is shorter than a frame where the encoder allows it;
    // otherwise it is filled out with silence.
    if (!(s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      s.pending.resize(static_cast<std::size_t>(s.audioFrameSize), 0.0f);
    }
    s.SendSamples(s.pending.data(), static_cast<int>(s.pending.size()));
    s.pending.clear();
  }
  s.Send(s.video, s.videoStream, nullptr);
  s.Send(s.audio, s.audioStream, nullptr);
  Check(av_write_trailer(s.format), "cannot finish the file");
  // Closing does not tell of a last write that failed: flush and look first.
  avio_flush(s.format->pb);
  if (s.format->pb->error < 0) Check(s.format->pb->error, "");
  Check(avio_closep(&s.format->pb), "");
}

}  // namespace frostwhim

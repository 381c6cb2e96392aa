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

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// `doing` empty: the system's own words say it (a full disk, a lost drive).
void Check(int code, const std::string& doing) {
  if (code < 0) throw VideoError(doing.empty() ? ErrorText(code) : doing + ": " + ErrorText(code));
}

struct Codecs {
  const char* muxer;
  const char* video;
  const char* audio;
  int audioBitRate;
};

Codecs CodecsFor(VideoFormat format) {
  // A square wave's edges are what a perceptual coder spends bits on: at
  // these rates the coding error stays well below the tone over the whole
  // show (Opus's own band ends short of the top harmonics, so more bits do
  // little there); the file stays small beside the picture.
  if (format == VideoFormat::WebM) return {"webm", "libvpx-vp9", "libopus", 128000};
  return {"mp4", "libx264", "aac", 256000};
}

std::string LevelText(int idc) { return std::to_string(idc / 10) + "." + std::to_string(idc % 10); }

}  // namespace

struct VideoEncoder::State {
  VideoOptions options;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVStream* coverStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  AVCodecContext* coverEncoder = nullptr;
  AVFrame* coverPicture = nullptr;
  AVPacket* cover = nullptr;
  VideoPicture shape{};
  std::unique_ptr<Yuv420Painter> painter;
  VgaFrame dots{};
  // What the picture shows now, to repaint only the dot rows that changed
  // (mostly the cursor's). None at first: no palette index is this.
  VgaFrame painted = [] {
    VgaFrame none;
    none.fill(0xFF);
    return none;
  }();
  std::int64_t framesWritten = 0;
  std::int64_t samplesSent = 0;
  std::vector<float> pending;  // sound not yet a whole audio frame
  int audioFrameSize = 0;

  ~State() {
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    av_packet_free(&cover);
    av_frame_free(&coverPicture);
    avcodec_free_context(&coverEncoder);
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
    shape = PictureFor(options.shape);
    painter = std::make_unique<Yuv420Painter>(shape.height);
    OpenVideo(codecs);
    OpenAudio(codecs);
    if (options.cover && options.format == VideoFormat::Mp4) MakeCover(*options.cover);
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
    if (cover != nullptr) {
      // The muxer keeps it for the index, where players and file browsers
      // look for a picture of the file.
      cover->stream_index = coverStream->index;
      cover->pts = cover->dts = 0;
      Check(av_interleaved_write_frame(format, cover), "");
    }
  }

  // The cover as a PNG (lossless: the VGA's colours as they are) in a
  // stream of its own marked as the file's picture, which MP4 keeps in its
  // index as the cover that players and file browsers show.
  void MakeCover(const TextScreen& screen) {
    const VideoPicture size = CoverFor(options.shape);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) throw VideoError("this FFmpeg has no PNG encoder");
    coverEncoder = avcodec_alloc_context3(codec);
    coverPicture = av_frame_alloc();
    cover = av_packet_alloc();
    if (coverEncoder == nullptr || coverPicture == nullptr || cover == nullptr) throw VideoError("out of memory");
    coverEncoder->width = size.width;
    coverEncoder->height = size.height;
    coverEncoder->pix_fmt = AV_PIX_FMT_RGB24;
    coverEncoder->time_base = AVRational{1, 1};
    Check(avcodec_open2(coverEncoder, codec, nullptr), "cannot start the PNG encoder");
    coverPicture->format = coverEncoder->pix_fmt;
    coverPicture->width = size.width;
    coverPicture->height = size.height;
    Check(av_frame_get_buffer(coverPicture, 0), "cannot make the cover");
    RenderVgaFrame(screen, /*cursorLit=*/false, dots);
    PaintRgb(dots, size.height, coverPicture->data[0], coverPicture->linesize[0]);
    Check(avcodec_send_frame(coverEncoder, coverPicture), "cannot make the cover");
    Check(avcodec_receive_packet(coverEncoder, cover), "cannot make the cover");
    coverStream = avformat_new_stream(format, nullptr);
    if (coverStream == nullptr) throw VideoError("out of memory");
    coverStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    Check(avcodec_parameters_from_context(coverStream->codecpar, coverEncoder), "cannot describe the cover");
  }

  void OpenVideo(const Codecs& codecs) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.video);
    if (codec == nullptr) throw VideoError(std::string("this FFmpeg has no ") + codecs.video + " encoder");
    video = avcodec_alloc_context3(codec);
    if (video == nullptr) throw VideoError("out of memory");
    const int fps = options.framesPerSecond;
    video->width = shape.width;
    video->height = shape.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    video->sample_aspect_ratio = AVRational{shape.aspectWidth, shape.aspectHeight};
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    // A key frame every 4 s, so that a player can seek in the show.
    video->gop_size = 4 * fps;
    // x264 runs a frame a thread, libvpx a frame's rows: beyond these counts
    // the threads only wait on each other over frames this alike
    // (docs/benchmarks.md).
    video->thread_count = options.format == VideoFormat::Mp4 ? 6 : 4;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (options.format == VideoFormat::Mp4) {
      av_dict_set(&settings, "profile", "high", 0);
      // Said, not left to the encoder: the lowest level these frames fit,
      // so that every device that plays that level plays the file.
      av_dict_set(&settings, "level", LevelText(H264LevelFor(shape.width, shape.height, fps)).c_str(), 0);
      // Its quicker analysis loses nothing on text and flat colours but a
      // few per cent of bytes (docs/benchmarks.md).
      av_dict_set(&settings, "preset", "superfast", 0);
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
    picture->width = shape.width;
    picture->height = shape.height;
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

  // From the palette, through the painter's mixes worked out once, rather
  // than by a general scaler: each colour and each mix rounded once, and a
  // pixel a table lookup; only the rows from the first dot row that changed
  // to the last. Says how many dot rows that was.
  int Convert() {
    int first = 0, last = kVgaHeight - 1;
    auto rowSame = [&](int row) {
      return std::equal(dots.begin() + row * kVgaWidth, dots.begin() + (row + 1) * kVgaWidth,
                        painted.begin() + row * kVgaWidth);
    };
    while (first <= last && rowSame(first)) ++first;
    while (last >= first && rowSame(last)) --last;
    if (first > last) return 0;
    // A picture the encoder still holds is copied first, so what is not
    // repainted stays.
    Check(av_frame_make_writable(picture), "cannot make a picture");
    painter->Paint(dots,
                   Yuv420Planes{picture->data[0], picture->linesize[0], picture->data[1], picture->linesize[1],
                                picture->data[2], picture->linesize[2]},
                   first, last);
    std::copy(dots.begin() + first * kVgaWidth, dots.begin() + (last + 1) * kVgaWidth,
              painted.begin() + first * kVgaWidth);
    return last - first + 1;
  }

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
  int changedRows = 0;
  if (!unchanged || s.framesWritten == 0) {
    RenderVgaFrame(screen, cursorLit, s.dots);
    changedRows = s.Convert();
  }
  // A new picture (a scene, the title, the cleared screen) starts a key
  // frame: coded as a change from the picture before, its first frames come
  // out blurred where the rate control spends too little on them (VP9 at 30
  // frames a second lost the end of a line for a tenth of a second). It
  // also lets a player seek straight to each scene.
  s.picture->pict_type = StartsNewPicture(changedRows) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  s.picture->pts = s.framesWritten++;
  s.Send(s.video, s.videoStream, s.picture);
  if (s.options.progress) s.options.progress(s.framesWritten);
}

void VideoEncoder::Sound(const float* samples, std::size_t count) {
  State& s = *state_;
  const std::size_t from = s.pending.size();
  s.pending.resize(from + count);
  for (std::size_t i = 0; i < count; ++i) s.pending[from + i] = samples[i] * kVideoSoundGain;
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

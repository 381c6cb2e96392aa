// Makes a video file of the frames and sound a VideoConsole hands over:
// 1440 x 800 (each VGA dot 2 x 2 pixels) at a constant 60 frames a second,
// H.264 and AAC in MP4 or VP9 and Opus in WebM, through Debian's FFmpeg
// libraries. The only place that includes their headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "video/video_console.h"

namespace frostwhim {

enum class VideoFormat : std::uint8_t { Mp4, WebM };

inline constexpr int kVideoDotScale = 2;

struct VideoOptions {
  VideoFormat format = VideoFormat::Mp4;
  // Leave the pixels square instead of marking them for the 4:3 picture the
  // VGA's monitor showed.
  bool squarePixels = false;
  // Called after every frame with the number of frames written.
  std::function<void(std::int64_t)> progress;
  // Asked after every frame: true stops the encoding (VideoError).
  std::function<bool()> stopAsked;
};

// A failure to make or write the file; what() says why, for the user.
struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class VideoEncoder : public VideoSink {
 public:
  // Writes to `path`, which must exist already (the caller made it).
  VideoEncoder(const std::string& path, const VideoOptions& options);
  ~VideoEncoder() override;

  void Frame(const TextScreen& screen, bool cursorLit, bool unchanged) override;
  void Sound(const float* samples, std::size_t count) override;
  // Drains the encoders, writes the file's index and closes it.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace frostwhim

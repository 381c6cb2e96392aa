// Makes a video file of the frames and sound a VideoConsole hands over, in
// the picture's shape (video_format.h) at a constant frame rate: H.264 and
// AAC in MP4, with a cover picture, or VP9 and Opus in WebM, through
// Debian's FFmpeg libraries. The only place that includes their headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "pc/text_screen.h"
#include "video/video_console.h"
#include "video/video_format.h"

namespace frostwhim {

struct VideoOptions {
  VideoFormat format = VideoFormat::Mp4;
  VideoShape shape = VideoShape::FourByThree;
  int framesPerSecond = kVideoFramesPerSecond;
  // The screen the file shows as its thumbnail, where its format can carry
  // a picture (MP4; WebM has no place for one).
  std::optional<TextScreen> cover;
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

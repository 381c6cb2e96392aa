// The show's length in frames, for the progress bar: the whole show run on
// a video console whose frames go nowhere.
#include "base/run_show.h"
#include "video/video_console.h"

namespace frostwhim {
namespace {

// A sink that keeps nothing: the show's length is all that is wanted.
class CountingSink : public VideoSink {
 public:
  void Frame(const TextScreen&, bool, bool) override {}
  void Sound(const float*, std::size_t) override {}
};

}  // namespace

std::int64_t ShowFrames(const std::string& answer) {
  CountingSink sink;
  VideoConsole console(sink, answer);
  RunShow(console);
  console.Finish();
  return console.framesMade();
}

}  // namespace frostwhim

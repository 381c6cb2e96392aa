// The show's outline before it is made into a file: the whole show run on a
// video console whose frames go nowhere, for its length and its cover.
#include "base/run_show.h"
#include "video/video_card.h"
#include "video/video_console.h"

namespace frostwhim {
namespace {

// A sink that keeps nothing: the console's clock and screen are all that is
// wanted.
class NoSink : public VideoSink {
 public:
  void Frame(const TextScreen&, bool, bool) override {}
  void Sound(const float*, std::size_t) override {}
};

// Keeps the screen as it stands at every tone off. The show silences the
// speaker once more when the carol is over, whatever the answer, and then
// writes the credit: the last one stands for the cover.
class OutliningConsole : public VideoConsole {
 public:
  using VideoConsole::VideoConsole;
  void ToneOff() override {
    VideoConsole::ToneOff();
    musicOver = screen();
  }
  TextScreen musicOver;
};

}  // namespace

ShowOutline OutlineShow(const std::string& answer, int framesPerSecond, const CardWords& card) {
  NoSink sink;
  OutliningConsole console(sink, answer, framesPerSecond);
  TextScreen cardScreen;
  RunShowAfterCard(console, card, [&](Console& on) {
    cardScreen = console.screen();
    HoldCardInVideo(on);
  });
  console.Finish();
  return ShowOutline{console.framesMade(), card.Empty() ? console.musicOver : cardScreen};
}

}  // namespace frostwhim

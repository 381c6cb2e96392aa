#include "terminal/presentation.h"

namespace frostwhim {

Presentation ChoosePresentation(const StandardStreams& streams) {
  Presentation out;
  if (streams.outputIsTerminal && streams.outputCanDraw) {
    out.screen = true;
    return out;
  }
  if (streams.outputIsTerminal) {
    // A terminal that cannot place its cursor gets the stream itself; when
    // the answer is typed on it too, the stream's echo is the only one.
    out.streamIsInputTerminal = streams.inputIsTerminal;
    return out;
  }
  if (streams.inputIsTerminal) {
    // Output goes elsewhere, but someone types: they must see what they
    // answer.
    out.prompt = streams.errorIsInputTerminal ? PromptPlace::Stderr : PromptPlace::InputTerminal;
    out.wipePromptLine = streams.outputIsPipe;
  }
  return out;
}

}  // namespace frostwhim

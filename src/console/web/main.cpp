// Frostwhim in a web page: the show, then, each time the page asks for it,
// the show again from the start.
#include <emscripten.h>

#include "console/web/web_console.h"
#include "score/tempo.h"
#include "sequence/program.h"
#include "sequence/show_state.h"

EM_JS(void, PageShowEnded, (int exitCode), { frostwhimPage.ended(exitCode); });
EM_ASYNC_JS(void, PageWaitForAgain, (), { await frostwhimPage.waitForAgain(); });

int main() {
  using namespace frostwhim;
  for (;;) {
    // A run starts from the values a freshly started program has.
    lyricCursor = LyricCursor{};
    soundAnswer = 0;
    tempoSettings = TempoSettings{};
    int exitCode = 0;
    {
      WebConsole console;
      try {
        exitCode = RunProgram(console);
      } catch (const BreakRequested&) {
        exitCode = 255;
      }
    }
    PageShowEnded(exitCode);
    PageWaitForAgain();
  }
}

// Frostwhim in a web page: the show, then, each time the page asks for it,
// the show again from the start.
#include <emscripten.h>

#include "base/run_show.h"
#include "web/web_console.h"

EM_JS(void, PageShowEnded, (int exitCode), { frostwhimPage.ended(exitCode); });
EM_ASYNC_JS(void, PageWaitForAgain, (), { await frostwhimPage.waitForAgain(); });

int main() {
  using namespace frostwhim;
  for (;;) {
    int exitCode = 0;
    {
      // Each run is a fresh show on a fresh console.
      WebConsole console;
      exitCode = RunShow(console);
    }
    PageShowEnded(exitCode);
    PageWaitForAgain();
  }
}

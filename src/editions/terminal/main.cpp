// Frostwhim: a text-mode Christmas greeting with a carol.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/run_show.h"
#include "posix/posix.h"
#include "terminal/stream_output.h"
#include "terminal/terminal_console.h"

namespace {

// What the start takes from the heap before the show (ncurses' terminal
// set-up, the text stream, the threads' own), with room to spare. Short of
// it, the C++ runtime cannot even make the exception that would say so,
// and ends the program in its own words: it is looked for first.
constexpr std::size_t kStartBytes = 512 * 1024;

}  // namespace

int main() {
  using namespace frostwhim;
  if (!MemoryToSpare(kStartBytes)) {
    std::fputs("frostwhim: cannot start: out of memory\n", stderr);
    return kExitFailed;
  }
  TerminalConsole console;
  int exitCode = kExitFailed;  // Restore says why
  try {
    exitCode = RunShow(console, console.StartFailure());
  } catch (const TerminatedBySignal& ended) {
    console.Restore();
    ExitBySignal(ended.signal);
  } catch (const OutputClosed&) {
    // Nobody reads the stream any more. End as any filter would had SIGPIPE
    // not been set aside: by that signal, which shells pass over in silence
    // and `set -o pipefail` reports as 141.
    console.Restore();
    ExitBySignal(SIGPIPE);
  } catch (const OutputFailed& failed) {
    console.Restore(true);
    std::fprintf(stderr, "frostwhim: the text could not be written: %s\n", std::strerror(failed.error));
    exitCode = kExitFailed;
  } catch (const std::bad_alloc&) {
    console.Restore(true);
    std::fprintf(stderr, "frostwhim: out of memory\n");
    exitCode = kExitFailed;
  }
  console.Restore();
  if (console.SoundAbandoned()) {
    // Not every stream: the device's thread may hold one of its own, stuck.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exitCode);  // the device's threads would not let the process unwind
  }
  return exitCode;
}

// Frostwhim: a text-mode Christmas greeting with a carol.
#include <unistd.h>

#include <cstdio>

#include "console/terminal/terminal_console.h"
#include "sequence/program.h"

int main() {
  using namespace frostwhim;
  TerminalConsole console;
  int exitCode = 1;  // when it cannot even start; Restore says why
  try {
    if (console.StartFailure().empty()) exitCode = RunProgram(console);
  } catch (const BreakRequested&) {
    exitCode = 255;
  } catch (const TerminatedBySignal& ended) {
    console.Restore();
    ExitBySignal(ended.signal);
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

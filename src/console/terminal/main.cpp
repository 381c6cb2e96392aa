// Frostwhim: a text-mode Christmas greeting with a carol.
#include "console/terminal/terminal_console.h"
#include "sequence/program.h"

int main() {
  using namespace frostwhim;
  TerminalConsole console;
  int exitCode = 0;
  try {
    exitCode = RunProgram(console);
  } catch (const BreakRequested&) {
    exitCode = 255;
  } catch (const TerminatedBySignal& ended) {
    console.Restore();
    ExitBySignal(ended.signal);
  }
  console.Restore();
  return exitCode;
}

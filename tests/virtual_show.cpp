// The whole show on the recording console, with no terminal, sound card or
// clock: for running under memory checkers. Prints what it recorded.
#include <cstdio>

#include "console/recording_console.h"
#include "sequence/program.h"

int main(int argc, char** argv) {
  frostwhim::RecordingConsole console(argc > 1 ? argv[1] : "y\r");
  const int code = frostwhim::RunProgram(console);
  std::printf("%zu calls, %llu ms of waits, exit code %d\n", console.calls().size(),
              static_cast<unsigned long long>(console.nowMs()), code);
  return code;
}

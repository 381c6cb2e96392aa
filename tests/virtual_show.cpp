// The whole show on the recording console, with no terminal, sound card or
// clock: for memory checkers, and as the nominal schedule the benchmark and
// the sound test hold the real show against.
//   virtual_show [ANSWER]             a summary line
//   virtual_show --timeline [ANSWER]  every call: "<ms>\t<call>"
#include <cstdio>
#include <cstring>

#include "console/recording_console.h"
#include "sequence/program.h"

int main(int argc, char** argv) {
  const bool timeline = argc > 1 && std::strcmp(argv[1], "--timeline") == 0;
  const int answerAt = timeline ? 2 : 1;
  frostwhim::RecordingConsole console(argc > answerAt ? argv[answerAt] : "y\r");
  const int code = frostwhim::RunProgram(console);
  if (timeline) {
    for (const auto& call : console.calls()) {
      std::printf("%llu\t%s\n", static_cast<unsigned long long>(call.atMs), Describe(call).c_str());
    }
  } else {
    std::printf("%zu calls, %llu ms of waits, exit code %d\n", console.calls().size(),
                static_cast<unsigned long long>(console.nowMs()), code);
  }
  return code;
}

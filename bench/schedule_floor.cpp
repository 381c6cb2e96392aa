// The least any program could drift here while keeping the show's rules:
// the show's own sequence of one-character writes and waits from the first
// syllable to the credit, with nothing else. Each wait starts when it is
// called (no wait is shortened for the writes before it) and sleeps to its
// deadline with the finest timer slack, through the program's own calls for
// both; each character is one write(2) of one byte to the terminal, as cheap
// as a write can be. The drift it reports is the machine's, the floor under
// the real program's.
//
//   schedule_floor SCRIPT RESULT   SCRIPT lines: "w" (write a character),
//                                  "p MS" (wait), "c" (the credit)
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/staged_wait.h"
#include "posix/posix.h"

int main(int argc, char** argv) {
  using frostwhim::MonotonicNowNs;
  if (argc != 3) return 2;
  std::ifstream script(argv[1]);
  frostwhim::AskForPreciseWakeUps();
  std::string op;
  std::int64_t nominalMs = 0;
  std::int64_t firstNs = -1;
  std::int64_t creditNs = -1;
  while (script >> op) {
    if (op == "w") {
      if (firstNs < 0) firstNs = MonotonicNowNs();
      if (write(STDOUT_FILENO, "x", 1) != 1) return 1;
    } else if (op == "p") {
      int ms = 0;
      script >> ms;
      const std::int64_t deadline = MonotonicNowNs() + std::int64_t{ms} * 1'000'000;
      // In the program's stages: a processor wakes sooner from a short sleep.
      for (;;) {
        const frostwhim::WaitStep step = frostwhim::NextWaitStep(MonotonicNowNs(), deadline);
        if (step.stage == frostwhim::WaitStage::kDone) break;
        frostwhim::SleepUntilNs(step.untilNs);
      }
      nominalMs += ms;
    } else if (op == "c") {
      creditNs = MonotonicNowNs();
      if (write(STDOUT_FILENO, "FROSTWHIM", 9) != 9) return 1;
    }
  }
  FILE* result = std::fopen(argv[2], "w");
  if (result == nullptr || firstNs < 0 || creditNs < 0) return 1;
  std::fprintf(result, "%.3f\n", (creditNs - firstNs) / 1e6 - static_cast<double>(nominalMs));
  std::fclose(result);
  return 0;
}

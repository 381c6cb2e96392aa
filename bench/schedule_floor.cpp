// The least any program could drift here while keeping the show's rules:
// the show's own sequence of one-character writes and waits from the first
// syllable to the credit, with nothing else. Each wait starts when it is
// called (no wait is shortened for the writes before it) and sleeps to its
// deadline with the finest timer slack; each character is one write(2) of
// one byte to the terminal, as cheap as a write can be. The drift it
// reports is the machine's, the floor under the real program's.
//
//   schedule_floor SCRIPT RESULT   SCRIPT lines: "w" (write a character),
//                                  "p MS" (wait), "c" (the credit)
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream script(argv[1]);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  std::string op;
  std::int64_t nominalMs = 0;
  std::int64_t firstNs = -1;
  std::int64_t creditNs = -1;
  while (script >> op) {
    if (op == "w") {
      if (firstNs < 0) firstNs = NowNs();
      if (write(STDOUT_FILENO, "x", 1) != 1) return 1;
    } else if (op == "p") {
      int ms = 0;
      script >> ms;
      const std::int64_t deadline = NowNs() + std::int64_t{ms} * 1'000'000;
      // In stages, as the program does: a processor wakes sooner from a
      // short sleep.
      for (const std::int64_t at : {deadline - 2'000'000, deadline - 150'000, deadline}) {
        const timespec until{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        }
      }
      nominalMs += ms;
    } else if (op == "c") {
      creditNs = NowNs();
      if (write(STDOUT_FILENO, "FROSTWHIM", 9) != 9) return 1;
    }
  }
  FILE* result = std::fopen(argv[2], "w");
  if (result == nullptr || firstNs < 0 || creditNs < 0) return 1;
  std::fprintf(result, "%.3f\n", (creditNs - firstNs) / 1e6 - static_cast<double>(nominalMs));
  std::fclose(result);
  return 0;
}

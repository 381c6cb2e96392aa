// How precisely Pause wakes up: many pauses of the lengths the show uses,
// each measured on the monotonic clock against what was asked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "terminal/terminal_console.h"

int main() {
  frostwhim::TerminalConsole console;  // with output not a terminal: nothing drawn
  struct Length {
    int ms;
    int times;
  };
  const Length lengths[] = {{1, 400}, {138, 40}, {275, 40}, {1100, 8}};
  for (const Length& length : lengths) {
    std::vector<double> overshootMs;
    for (int i = 0; i < length.times; ++i) {
      const auto start = std::chrono::steady_clock::now();
      console.Pause(static_cast<std::uint16_t>(length.ms));
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      overshootMs.push_back(took.count() - length.ms);
    }
    std::sort(overshootMs.begin(), overshootMs.end());
    std::printf("%d %d %.4f %.4f %.4f\n", length.ms, length.times, overshootMs.front(),
                overshootMs[overshootMs.size() / 2], overshootMs.back());
  }
  console.Restore();
  return 0;
}

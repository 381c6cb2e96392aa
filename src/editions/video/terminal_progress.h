// The progress line on the terminal (standard error) while the video is
// made: redrawn at each new percentage, with a new estimate now and then,
// and at once at a new width.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace frostwhim {

bool StandardErrorIsATerminal();

struct ProgressBar {
  std::int64_t framesInAll = 0;
  std::string name;  // the file's, as given
  std::chrono::steady_clock::time_point startedAt{}, shownAt{};
  int shownPercent = -1;
  int columns = 80;
};

// Measures the terminal, and from now on notes when its width changes.
ProgressBar StartProgressBar(std::int64_t framesInAll, const std::string& name);
void ShowProgress(ProgressBar& bar, std::int64_t framesWritten);
// Takes the line away, the cursor left where it began.
void ClearProgress();

}  // namespace frostwhim

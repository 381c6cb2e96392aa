#include "video/terminal_progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "video/progress_line.h"

namespace frostwhim {
namespace {

// Set by the handler alone; read at the next frame.
volatile sig_atomic_t gResized = 0;
void NoteResize(int) { gResized = 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

bool StandardErrorIsATerminal() { return isatty(STDERR_FILENO) == 1; }

ProgressBar StartProgressBar(std::int64_t framesInAll, const std::string& name) {
  ProgressBar bar;
  bar.framesInAll = framesInAll;
  bar.name = name;
  bar.startedAt = std::chrono::steady_clock::now();
  bar.columns = TerminalColumns();
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  return bar;
}

void ShowProgress(ProgressBar& bar, std::int64_t framesWritten) {
  const auto now = std::chrono::steady_clock::now();
  const int percent = static_cast<int>(framesWritten * 100 / bar.framesInAll);
  // A new width is drawn at once; otherwise a new percentage, or a new
  // estimate now and then.
  const bool resized = gResized != 0;
  if (resized) {
    gResized = 0;
    bar.columns = TerminalColumns();
  }
  if (!resized && percent == bar.shownPercent && now - bar.shownAt < std::chrono::milliseconds(200)) return;
  bar.shownPercent = percent;
  bar.shownAt = now;
  const double elapsedSeconds = std::chrono::duration<double>(now - bar.startedAt).count();
  const std::int64_t framesLeft = bar.framesInAll - framesWritten;
  const int secondsLeft = framesWritten > 0 && elapsedSeconds > 0.3
                              ? static_cast<int>(elapsedSeconds * framesLeft / framesWritten + 0.5)
                              : -1;
  std::fputs(ProgressRedraw(ProgressLine(bar.name, percent, secondsLeft, bar.columns)).c_str(), stderr);
  std::fflush(stderr);
}

void ClearProgress() { std::fputs(kProgressClear, stderr); }

}  // namespace frostwhim

// The end of every run: the show's last screen painted, the user's console
// given back as it was, the sound device closed and the end reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "base/run_show.h"
#include "windows/windows_console.h"

namespace frostwhim {
namespace {

bool SameColours(const CONSOLE_SCREEN_BUFFER_INFOEX& a, const CONSOLE_SCREEN_BUFFER_INFOEX& b) {
  return std::equal(std::begin(a.ColorTable), std::end(a.ColorTable), std::begin(b.ColorTable));
}

}  // namespace

void WindowsConsole::Restore(bool quick) {
  // From the event thread the tone is faded out by the sound device's own
  // thread, while the show's thread may still be handing it changes; and
  // first, since the console below may not be had.
  if (quick) tone_.FadeOutFromAnyThread();
  if (!quick) {
    // The last screen whole, cursor too: the show's last act is a clear.
    // Where the console holds its writes (paused output), this waits
    // until it takes them again: the console cannot be given back before.
    HandScreen(true);
    StopConsoleThread();
  }
  std::unique_lock<std::timed_mutex> lock(lock_, std::defer_lock);
  // From the event thread, the show's or the console's thread may be inside
  // a console call.
  if (!lock.try_lock_for(std::chrono::seconds(1))) return;
  if (restored_) return;
  if (!quick && observer_ && show_ != INVALID_HANDLE_VALUE) observer_("end", show_, user_);
  restored_ = true;
  if (!quick) tone_.Silence();
  if (show_ != INVALID_HANDLE_VALUE) GiveConsoleBack(quick);
  if (quick) return;
  if (observer_ && show_ != INVALID_HANDLE_VALUE) observer_("restored", show_, user_);
  lock.unlock();
  soundAbandoned_ = !tone_.Close();
  ReportShowEnd(stderr, ShowEnd{.startFailure = startFailure_, .tonesAsked = tonesAsked_}, tone_);
  std::fflush(stderr);
}

void WindowsConsole::GiveConsoleBack(bool quick) {
  // What was typed during the show stays out of the shell. (From the
  // event thread, the console's thread may be reading: the process ends
  // in a moment, and the flush does not wait for it.)
  if (haveInputMode_) {
    if (quick) FlushConsoleInputBuffer(consoleInput_);
    else DropTypedKeys();
    SetConsoleMode(consoleInput_, savedInputMode_);
  }
  SetConsoleActiveScreenBuffer(user_);
  // Where a console keeps one colour table for all its buffers, the
  // user's colours come back; the window too, which setting the table
  // may shift by a cell.
  CONSOLE_SCREEN_BUFFER_INFOEX now{};
  now.cbSize = sizeof now;
  if (haveUserInfo_ && GetConsoleScreenBufferInfoEx(user_, &now) && !SameColours(now, userInfo_)) {
    SetConsoleScreenBufferInfoEx(user_, &userInfo_);
    SetConsoleWindowInfo(user_, TRUE, &userInfo_.srWindow);
  }
  SetConsoleTitleW(savedTitle_.c_str());
  if (broke_) {
    DWORD written = 0;
    WriteConsoleW(user_, L"^C\r\n", 4, &written, nullptr);
  }
}

}  // namespace frostwhim

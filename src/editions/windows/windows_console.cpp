// The console's start and its life: the user's console found (or one made),
// the show's buffer made and made active, the console's thread that makes
// every console call of the show, and the tones, waits and break.
#include "windows/windows_console.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "windows/console_cells.h"
#include "windows/console_events.h"
#include "windows/precise_wait.h"

namespace frostwhim {
namespace {

WindowsConsole* gOpenConsole = nullptr;

void GiveBackForClose() {
  if (gOpenConsole != nullptr) gOpenConsole->Restore(true);
}

// A crash gives the console back before the system ends the process, so
// that the user's screen is not left behind the show's.
LONG WINAPI GiveBackForCrash(EXCEPTION_POINTERS*) {
  GiveBackForClose();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

HANDLE WindowsConsole::OpenConsoleDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

WindowsConsole::WindowsConsole() { Start(); }

WindowsConsole::~WindowsConsole() {
  Restore();
  if (gOpenConsole == this) gOpenConsole = nullptr;
  if (show_ != INVALID_HANDLE_VALUE) CloseHandle(show_);
  if (user_ != INVALID_HANDLE_VALUE) CloseHandle(user_);
  if (consoleInput_ != INVALID_HANDLE_VALUE) CloseHandle(consoleInput_);
  for (HANDLE event : {wake_, paintAsked_, stopAsked_, typed_.ready}) {
    if (event != nullptr) CloseHandle(event);
  }
}

void WindowsConsole::Start() {
  // The buffer that is active now is the user's, whatever standard output
  // is (a file, a pipe): the show is for the console window. A program
  // started without a console (by a service, detached) gets one of its own;
  // one started with a console it cannot reach (Wine's, where neither
  // standard input nor output is a terminal) lets that go first, since a
  // process has one console at most. (A new console becomes standard input
  // too: the answer still comes from the file or pipe that was standard input
  // before it.)
  HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  user_ = OpenConsoleDevice(L"CONOUT$");
  if (user_ == INVALID_HANDLE_VALUE && (AllocConsole() || (FreeConsole() && AllocConsole()))) {
    user_ = OpenConsoleDevice(L"CONOUT$");
  }
  if (user_ == INVALID_HANDLE_VALUE) {
    startFailure_ = "no console window to show it in";
    return;
  }
  OpenConsoleInput(standardInput);

  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  paintAsked_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stopAsked_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  typed_.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  gOpenConsole = this;
  CatchConsoleEvents(wake_, &GiveBackForClose);
  SetUnhandledExceptionFilter(&GiveBackForCrash);

  std::lock_guard<std::timed_mutex> lock(lock_);
  userInfo_.cbSize = sizeof userInfo_;
  haveUserInfo_ = GetConsoleScreenBufferInfoEx(user_, &userInfo_) != 0;
  wchar_t title[1024] = {};
  savedTitle_.assign(title, GetConsoleTitleW(title, 1024));

  MakeShowBuffer();
  if (!startFailure_.empty()) return;
  SetConsoleTitleW(L"Frostwhim");
  SetInputModeForShow();
  if (paintAsked_ == nullptr || stopAsked_ == nullptr || typed_.ready == nullptr) {
    startFailure_ = "the console's events could not be made (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  try {
    consoleThread_ = std::thread([this] { RunConsoleThread(); });
  } catch (const std::system_error& failure) {
    startFailure_ = std::string("no thread for the console: ") + failure.what();
  }
  // The sound device is opened at the first tone: a show without sound
  // never touches it (a missing card's driver may talk over the title).
}

void WindowsConsole::MakeShowBuffer() {
  show_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (show_ == INVALID_HANDLE_VALUE) {
    startFailure_ = "the console would not make a screen for it (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (GetConsoleScreenBufferInfoEx(show_, &info)) {
    for (int i = 0; i < 16; ++i) info.ColorTable[i] = ColourRef(kVgaPalette[i]);
    info.wAttributes = 0x07;
    // The window it sets is fixed below, whichever way a console reads it.
    SetConsoleScreenBufferInfoEx(show_, &info);
  }
  SetConsoleActiveScreenBuffer(show_);

  // 80 x 25, the window as well where the screen has room for it. Where it
  // has not (Wine's console in a terminal of 24 rows), the buffer is no
  // larger than the window: a row below the window, written, scrolls the
  // terminal under the picture for the rest of the show. The pictures fit
  // in 24 rows; a smaller window shows their top left part.
  const COORD largest = GetLargestConsoleWindowSize(show_);
  shownColumns_ = static_cast<SHORT>(largest.X > 0 ? std::min<int>(kScreenColumns, largest.X) : kScreenColumns);
  shownRows_ = static_cast<SHORT>(largest.Y > 0 ? std::min<int>(kScreenRows, largest.Y) : kScreenRows);
  // The window may never be larger than its buffer: shrink it first.
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(show_, &now)) {
    const SHORT width = static_cast<SHORT>(std::min<int>(now.srWindow.Right - now.srWindow.Left + 1, shownColumns_));
    const SHORT height = static_cast<SHORT>(std::min<int>(now.srWindow.Bottom - now.srWindow.Top + 1, shownRows_));
    const SMALL_RECT fits{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    SetConsoleWindowInfo(show_, TRUE, &fits);
  }
  SetConsoleScreenBufferSize(show_, COORD{shownColumns_, shownRows_});
  const SMALL_RECT whole{0, 0, static_cast<SHORT>(shownColumns_ - 1), static_cast<SHORT>(shownRows_ - 1)};
  SetConsoleWindowInfo(show_, TRUE, &whole);
}

void WindowsConsole::Observe(Observer observer) {
  observer_ = std::move(observer);
  if (observer_ && show_ != INVALID_HANDLE_VALUE) observer_("start", show_, user_);
}

void WindowsConsole::RunConsoleThread() {
  HANDLE waits[3] = {stopAsked_, paintAsked_, consoleInput_};
  DWORD watched = haveInputMode_ ? 3 : 2;
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(watched, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) {
      Paint();
    } else if (woke == WAIT_OBJECT_0 + 2) {
      TakeConsoleInput();
      if (typed_.failed) watched = 2;
    } else {
      break;  // asked to stop (or the wait failed: nothing more can be done here)
    }
  }
  std::lock_guard<std::mutex> lock(frameLock_);
  consoleThreadGone_ = true;
  framePainted_.notify_all();
}

void WindowsConsole::StopConsoleThread() {
  if (!consoleThread_.joinable()) return;
  SetEvent(stopAsked_);
  consoleThread_.join();
}

bool WindowsConsole::TakeBreak() { return gBreakAsked.exchange(false); }

void WindowsConsole::StopForBreak() {
  broke_ = true;
  tone_.Silence();
  DropTypedKeys();  // keys typed ahead are dropped
}

void WindowsConsole::SoundTone(std::uint16_t hz) {
  tonesAsked_ = true;
  tone_.OpenInBackground();  // at the first tone; after it, nothing to do
  tone_.Sound(hz);
}

void WindowsConsole::ToneOff() { tone_.Silence(); }

void WindowsConsole::ReleaseTones() { tone_.Release(); }

void WindowsConsole::Pause(std::uint16_t ms) {
  const std::int64_t deadline = MonotonicNowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
  HandScreen(static_cast<bool>(observer_));
  if (observer_) observer_("pause", show_, user_);
  WaitUntilNs(deadline);
}

}  // namespace frostwhim

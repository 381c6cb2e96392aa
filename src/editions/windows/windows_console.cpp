#include "windows/windows_console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

#include "base/key_queue.h"
#include "base/run_show.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"
#include "windows/console_cells.h"
#include "windows/console_events.h"
#include "windows/console_keys.h"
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

HANDLE OpenConsoleDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The answer's keys: those the console's thread took from the console's key
// events, or, when standard input is a file or a pipe, its bytes through the
// terminal's decoder (UTF-8).
class ConsoleKeys : public KeySource {
 public:
  // `typed`: the console thread's keys, or null when the answer comes from
  // a file or a pipe, `input`.
  ConsoleKeys(TypedKeys* typed, HANDLE input, HANDLE wake, std::function<void()> service)
      : typed_(typed), input_(input), wake_(wake), service_(std::move(service)) {}

  Key NextKey() override {
    for (;;) {
      if (!queue_.Empty()) return queue_.Pop();
      service_();
      if (ended_) return Key{KeyKind::EndOfInput, 0};
      if (typed_ != nullptr) TakeTypedKeys();
      else if (input_ == INVALID_HANDLE_VALUE) ended_ = true;
      else ReadBytes();
    }
  }

 private:
  void TakeTypedKeys() {
    {
      std::lock_guard<std::mutex> lock(typed_->lock);
      while (!typed_->keys.Empty()) queue_.Push(typed_->keys.Pop());
      if (!queue_.Empty()) return;
      if (typed_->failed) {
        ended_ = true;
        return;
      }
    }
    HANDLE waits[2] = {typed_->ready, wake_};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);  // keys, or a break for service
  }

  // A pipe that stays open and sends nothing would hold a read of it for
  // good, and a break could not end it (Wine cannot cancel such a read): it
  // is read on a thread of its own, and the show waits for its bytes or a
  // break. The thread is left to the process's end.
  struct Reader {
    std::mutex lock;
    std::deque<unsigned char> bytes;
    bool ended = false;
    HANDLE ready = nullptr;
  };

  void StartReader() {
    reader_ = std::make_shared<Reader>();
    reader_->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    try {
      std::thread([reader = reader_, input = input_] {
        for (;;) {
          unsigned char chunk[256];
          DWORD got = 0;
          const bool read = ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0;
          std::lock_guard<std::mutex> lock(reader->lock);
          if (read) reader->bytes.insert(reader->bytes.end(), chunk, chunk + got);
          else reader->ended = true;  // the end of the file or pipe
          SetEvent(reader->ready);
          if (!read) return;
        }
      }).detach();
    } catch (const std::system_error&) {
      reader_->ended = true;  // no thread to be had: as if nothing came
    }
  }

  void ReadBytes() {
    if (!reader_) StartReader();
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(reader_->lock);
      for (unsigned char byte : reader_->bytes) queue_.Push(decoder_.Feed(byte));
      const bool gotSome = !reader_->bytes.empty();
      reader_->bytes.clear();
      if (gotSome) return;
      ended = reader_->ended;
    }
    if (ended) {
      ended_ = true;
      queue_.Push(decoder_.Flush());
      return;
    }
    HANDLE waits[2] = {reader_->ready, wake_};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);  // bytes, or a break for service
  }

  TypedKeys* typed_;
  HANDLE input_;
  HANDLE wake_;
  std::function<void()> service_;
  KeyDecoder decoder_{true};
  KeyQueue queue_;
  bool ended_ = false;
  std::shared_ptr<Reader> reader_;
};

bool SameColours(const CONSOLE_SCREEN_BUFFER_INFOEX& a, const CONSOLE_SCREEN_BUFFER_INFOEX& b) {
  return std::equal(std::begin(a.ColorTable), std::end(a.ColorTable), std::begin(b.ColorTable));
}

}  // namespace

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
  if (haveInputMode_) {
    // Keys as events; Ctrl-C as a break, not a key. No line input: a
    // console pauses its output at Ctrl-S in that mode. Quick edit off: a
    // click in the window would start a selection, and a console holds
    // every write while one is open. Set whether or not the answer comes
    // from there: the window is where the user types.
    SetConsoleMode(consoleInput_, ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    // A look at the input, which takes nothing from it: a console drawn on
    // a terminal (Wine's) only starts taking the terminal's keys once asked
    // for input, and keys typed during the title must not be lost.
    INPUT_RECORD record;
    DWORD seen = 0;
    PeekConsoleInputW(consoleInput_, &record, 1, &seen);
  }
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

void WindowsConsole::OpenConsoleInput(HANDLE standardInput) {
  DWORD mode = 0;
  // NUL, a file or a pipe (NUL is a character device, as a console is: only
  // a console has a console mode).
  const bool standardInputIsFile = standardInput != nullptr && standardInput != INVALID_HANDLE_VALUE &&
                                   !GetConsoleMode(standardInput, &mode);
  consoleInput_ = OpenConsoleDevice(L"CONIN$");
  haveInputMode_ = consoleInput_ != INVALID_HANDLE_VALUE && GetConsoleMode(consoleInput_, &savedInputMode_);
  if (standardInputIsFile) {
    answers_ = standardInput;  // answers from a file or a pipe
  } else {
    answers_ = consoleInput_;
    answersFromConsole_ = haveInputMode_;
  }
  typed_.wanted = answersFromConsole_;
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

void WindowsConsole::Show() { HandScreen(false); }

void WindowsConsole::HandScreen(bool wait) {
  if (!consoleThread_.joinable()) return;
  std::unique_lock<std::mutex> lock(frameLock_);
  if (handed_.Changed(screen())) {
    frame_ = screen();
    ++framesAsked_;
    handed_.ShowAll(screen());
    SetEvent(paintAsked_);
  }
  if (wait) framePainted_.wait(lock, [this] { return framesPainted_ == framesAsked_ || consoleThreadGone_; });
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

void WindowsConsole::Paint() {
  TextScreen frame;
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    frame = frame_;
    number = framesAsked_;
  }
  {
    std::lock_guard<std::timed_mutex> lock(lock_);
    if (!restored_ && show_ != INVALID_HANDLE_VALUE) {
      CHAR_INFO cells[kScreenRows][kScreenColumns];
      for (int row = 1; row <= shownRows_;) {
        if (!painted_.RowChanged(frame, row)) {
          ++row;
          continue;
        }
        // A run of changed rows goes in one call.
        const int first = row;
        for (; row <= shownRows_ && painted_.RowChanged(frame, row); ++row) {
          for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& cell = frame.At(column, row);
            cells[row - 1][column - 1].Char.UnicodeChar = static_cast<WCHAR>(CharacterOf(cell));
            cells[row - 1][column - 1].Attributes = AttributeOf(cell);
          }
          painted_.ShowRow(frame, row);
        }
        SMALL_RECT region{0, static_cast<SHORT>(first - 1), kScreenColumns - 1, static_cast<SHORT>(row - 2)};
        WriteConsoleOutputW(show_, &cells[first - 1][0], COORD{kScreenColumns, static_cast<SHORT>(row - first)},
                            COORD{0, 0}, &region);
      }
      if (painted_.CursorMoved(frame)) {
        painted_.ShowCursor(frame);
        // Within the buffer, which may be smaller than the screen.
        SetConsoleCursorPosition(show_, COORD{static_cast<SHORT>(std::min<int>(painted_.CursorColumn(), shownColumns_) - 1),
                                              static_cast<SHORT>(std::min<int>(painted_.CursorRow(), shownRows_) - 1)});
      }
    }
  }
  std::lock_guard<std::mutex> lock(frameLock_);
  framesPainted_ = number;
  framePainted_.notify_all();
}

void WindowsConsole::TakeConsoleInput() {
  INPUT_RECORD records[64];
  DWORD got = 0;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(inputLock_);
    DWORD pending = 0;
    failed = !GetNumberOfConsoleInputEvents(consoleInput_, &pending) ||
             (pending > 0 && !ReadConsoleInputW(consoleInput_, records, std::min<DWORD>(pending, 64), &got));
  }
  std::lock_guard<std::mutex> lock(typed_.lock);
  if (failed) {
    typed_.failed = true;
    SetEvent(typed_.ready);
    return;
  }
  bool someKeys = false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, resize
    const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
    const ConsoleKeyEvent event{record.bKeyDown != 0, record.wVirtualKeyCode,
                                static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
    if (IsBreakKey(event)) {
      gBreakAsked = true;
      SetEvent(wake_);
      continue;
    }
    // Keys typed after the answer, or while it comes from a file, are
    // dropped here, as at the end they would be.
    const Key key = KeyFromConsoleEvent(event);
    if (!typed_.wanted || key.kind == KeyKind::Ignored) continue;
    // A held key comes as one event with a count.
    const int times = event.down ? std::max<int>(record.wRepeatCount, 1) : 1;
    for (int n = 0; n < times; ++n) typed_.keys.Push(key);
    someKeys = true;
  }
  if (someKeys) SetEvent(typed_.ready);
}

void WindowsConsole::DropTypedKeys() {
  if (haveInputMode_) {
    std::lock_guard<std::mutex> lock(inputLock_);
    FlushConsoleInputBuffer(consoleInput_);
  }
  std::lock_guard<std::mutex> lock(typed_.lock);
  typed_.keys.Clear();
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

std::uint8_t WindowsConsole::ReadAnswerChar() {
  // Before every wait for a key: the cursor where the editing left it.
  ConsoleKeys keys(answersFromConsole_ ? &typed_ : nullptr, answers_, wake_, [this] {
    Show();
    ServiceBreak();
  });
  const std::uint8_t answer = ReadAnswerLine(*this, screen(), keys);
  std::lock_guard<std::mutex> lock(typed_.lock);
  typed_.wanted = false;
  typed_.keys.Clear();
  return answer;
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
  if (show_ != INVALID_HANDLE_VALUE) {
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
  if (quick) return;
  if (observer_ && show_ != INVALID_HANDLE_VALUE) observer_("restored", show_, user_);
  lock.unlock();
  soundAbandoned_ = !tone_.Close();
  ShowEnd end;
  end.startFailure = startFailure_;
  end.tonesAsked = tonesAsked_;
  if (tonesAsked_) end.soundProblem = tone_.Problem();
  ReportShowEnd(stderr, end);
  std::fflush(stderr);
}

}  // namespace frostwhim

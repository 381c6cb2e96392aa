// The console's input: its mode for the show, the key events its thread
// takes from it, and the answer read from those keys or from a file or a
// pipe.
#include <algorithm>
#include <functional>
#include <mutex>

#include "base/key_queue.h"
#include "pc/line_editor.h"
#include "windows/answer_pipe.h"
#include "windows/console_events.h"
#include "windows/console_keys.h"
#include "windows/windows_console.h"

namespace frostwhim {
namespace {

// The answer's keys: those the console's thread took from the console's key
// events, or, when standard input is a file or a pipe, its bytes.
class AnswerKeys : public KeySource {
 public:
  // `typed`: the console thread's keys, or null when the answer comes from
  // a file or a pipe, `input`.
  AnswerKeys(TypedKeys* typed, HANDLE input, HANDLE wake, std::function<void()> service)
      : typed_(typed), input_(input), wake_(wake), service_(std::move(service)), pipe_(input) {}

  Key NextKey() override {
    for (;;) {
      if (!queue_.Empty()) return queue_.Pop();
      service_();
      if (ended_) return Key{KeyKind::EndOfInput, 0};
      if (typed_ != nullptr) TakeTypedKeys();
      else if (input_ == INVALID_HANDLE_VALUE) ended_ = true;
      else ended_ = !pipe_.TakeKeys(queue_, wake_);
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

  TypedKeys* typed_;
  HANDLE input_;
  HANDLE wake_;
  std::function<void()> service_;
  AnswerPipe pipe_;
  KeyQueue queue_;
  bool ended_ = false;
};

}  // namespace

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

void WindowsConsole::SetInputModeForShow() {
  if (!haveInputMode_) return;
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

std::uint8_t WindowsConsole::ReadAnswerChar() {
  // Before every wait for a key: the cursor where the editing left it.
  AnswerKeys keys(answersFromConsole_ ? &typed_ : nullptr, answers_, wake_, [this] {
    Show();
    ServiceBreak();
  });
  const std::uint8_t answer = ReadAnswerLine(*this, screen(), keys);
  std::lock_guard<std::mutex> lock(typed_.lock);
  typed_.wanted = false;
  typed_.keys.Clear();
  return answer;
}

}  // namespace frostwhim

// The console on Windows: the show's own 80 x 25 screen buffer in the
// console window, with the VGA's colours, made active for the show and the
// user's buffer, colours, title and input settings given back at every end;
// the keyboard through the console's key events and our line editor; the
// tone through the wave output, opened at the first tone; Pause on the
// performance counter.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/key_queue.h"
#include "base/screen_console.h"
#include "base/shown_screen.h"
#include "windows/tone_device.h"

namespace frostwhim {

// Keys the console's thread took from the console's input for the answer,
// until the prompt reads them.
struct TypedKeys {
  std::mutex lock;
  KeyQueue keys;
  bool wanted = true;   // until the answer is read: later keys are dropped
  bool failed = false;  // the console's input could not be read
  HANDLE ready = nullptr;  // set when keys come, or the failure
};

class WindowsConsole : public ScreenConsole {
 public:
  WindowsConsole();
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  std::uint8_t ReadAnswerChar() override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override;

  // Gives the console back as the user had it, silences the speaker and
  // says on stderr why the show was silent, if it was. Safe to call more
  // than once, and from the console's event thread while the show runs
  // (`quick`: the tone faded out by the sound device's thread, a fifth of a
  // second at most; without waiting on the console's thread, or writing to
  // stderr).
  void Restore(bool quick = false);
  // Why the show cannot even start (no console to be had), or empty.
  const std::string& StartFailure() const { return startFailure_; }
  // After Restore: the sound device's thread was left behind in the device;
  // the process must end with TerminateProcess.
  bool SoundAbandoned() const { return soundAbandoned_; }

  // For the test build: runs at the start ("start", before anything is
  // changed), after every Pause's screen is in the console and before its
  // wait ("pause"), and in Restore before and after the console is given
  // back ("end", "restored"), with the show's screen buffer and the user's.
  using Observer = std::function<void(const char* moment, HANDLE showBuffer, HANDLE userBuffer)>;
  void Observe(Observer observer);

 private:
  // windows_console.cpp: the start, the console's thread, tones, waits and
  // the break.
  static HANDLE OpenConsoleDevice(const wchar_t* name);
  void Start();
  void MakeShowBuffer();
  void RunConsoleThread();
  void StopConsoleThread();
  void SoundTone(std::uint16_t hz) override;
  // Ctrl-C or Ctrl-Break, noted by the console's event thread or, as the
  // key Ctrl-Break makes in a console window, by the console's thread.
  bool TakeBreak() override;
  void StopForBreak() override;

  // console_input.cpp: the console's input and the answer.
  void OpenConsoleInput(HANDLE standardInput);
  void SetInputModeForShow();
  void TakeConsoleInput();
  void DropTypedKeys();

  // painter.cpp: the screen handed to the console's thread and painted.
  // Text, line ends and clears only mark the screen model; before each wait
  // (a pause, a key, the end) the screen as it stands is handed to the
  // console's thread, which writes the rows that changed, and the cursor,
  // a run of rows per call. Each console call is a round trip to the
  // console's process, slow under Wine, and a console holds every write
  // while output is paused (Ctrl-S where Wine's console is a terminal's, a
  // selection in a console window): on their own thread such writes hold
  // only the picture, never the song or its timing.
  void Show() override;
  // As Show, then waits until the console has it (`wait`).
  void HandScreen(bool wait);
  // On the console's thread: the last screen handed, into the show's buffer.
  void Paint();
  void PaintRows(const TextScreen& frame);
  void PaintCursor(const TextScreen& frame);

  // console_restore.cpp (with Restore): the user's input mode, buffer,
  // colours and title back, and "^C" after a break.
  void GiveConsoleBack(bool quick);

  // Held while a console call of the show is under way, so that the window's
  // close, on another thread, gives the console back between two of them.
  std::timed_mutex lock_;
  HANDLE user_ = INVALID_HANDLE_VALUE;   // the buffer the user had active
  HANDLE show_ = INVALID_HANDLE_VALUE;   // ours
  // How much of the screen it holds: all of it, unless the console's
  // window cannot show that much.
  SHORT shownColumns_ = kScreenColumns;
  SHORT shownRows_ = kScreenRows;
  // Where the answer is read: the console's input, or standard input where
  // that is a file or a pipe.
  HANDLE answers_ = INVALID_HANDLE_VALUE;
  bool answersFromConsole_ = false;
  // The console's own input, whatever standard input is: its mode is set
  // for the show, and what is typed there during it never reaches the shell.
  HANDLE consoleInput_ = INVALID_HANDLE_VALUE;
  DWORD savedInputMode_ = 0;
  bool haveInputMode_ = false;
  // Held over each read of the console's input and each flush of it: a read
  // that a flush emptied first would wait for the next key.
  std::mutex inputLock_;
  HANDLE wake_ = nullptr;  // set on a break, so that a key read sees it at once
  CONSOLE_SCREEN_BUFFER_INFOEX userInfo_{};
  bool haveUserInfo_ = false;
  std::wstring savedTitle_;

  // The console's thread: every console call of the show from the start
  // to the end (the screen, the keys), woken by these.
  std::thread consoleThread_;
  HANDLE paintAsked_ = nullptr;
  HANDLE stopAsked_ = nullptr;
  // The screen handed over last, and how many were handed and painted.
  std::mutex frameLock_;
  std::condition_variable framePainted_;
  TextScreen frame_;
  std::uint64_t framesAsked_ = 0;
  std::uint64_t framesPainted_ = 0;
  bool consoleThreadGone_ = false;
  // What was handed over (the show's thread's) and what the console's
  // buffer shows (the console thread's).
  ShownScreen handed_;
  ShownScreen painted_;
  TypedKeys typed_;

  ToneDevice tone_;
  bool tonesAsked_ = false;
  bool broke_ = false;
  bool restored_ = false;
  std::string startFailure_;
  bool soundAbandoned_ = false;
  Observer observer_;
};

// The whole show on `console`, the user's console given back however it ends;
// gives the exit code (255 after a break, 1 when the console could not start).
// Where the sound device's thread was left stuck in the device, the process
// ends here, its output flushed: ending the usual way could wait on the
// device's locks for good.
int RunShowOn(WindowsConsole& console);

}  // namespace frostwhim

// The console on Windows: the show's own 80 x 25 screen buffer in the
// console window, with the VGA's colours, made active for the show and the
// user's buffer, colours, title and input settings given back at every end;
// the keyboard through the console's key events and our line editor; the
// tone through the wave output; Pause on the performance counter.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/screen_console.h"
#include "base/shown_screen.h"
#include "windows/tone_device.h"

namespace frostwhim {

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
  // (`quick`: without waiting on the sound device or writing to stderr).
  void Restore(bool quick = false);
  // Why the show cannot even start (no console to be had), or empty.
  const std::string& StartFailure() const { return startFailure_; }
  // After Restore: the sound device's thread was left behind in the device;
  // the process must end with TerminateProcess.
  bool SoundAbandoned() const { return soundAbandoned_; }

  // For the test build: runs at the start ("start", before anything is
  // changed), after every Pause's wait ("pause"), and in Restore before
  // and after the console is given back ("end", "restored"), with the
  // show's screen buffer and the user's.
  using Observer = std::function<void(const char* moment, HANDLE showBuffer, HANDLE userBuffer)>;
  void Observe(Observer observer);

 private:
  void Start();
  void MakeShowBuffer();
  // Text, line ends and clears only mark the screen model and look for a
  // break; the rows that changed, and the cursor, go to the console before
  // each wait (a pause, a key, the end), a run of rows per call. Each
  // console call is a round trip to the console's process, slow under Wine
  // on a busy machine: a call per letter, made between one tone's end and
  // the next one's start, audibly parted two notes of one pitch that the
  // score joins.
  void Show() override;
  void SoundTone(std::uint16_t hz) override;
  // Ctrl-C or Ctrl-Break, noted by the console's event thread.
  bool TakeBreak() override;
  void StopForBreak() override;

  // Held while a console call of the show is under way, so that the window's
  // close, on another thread, gives the console back between two of them.
  std::timed_mutex lock_;
  HANDLE user_ = INVALID_HANDLE_VALUE;   // the buffer the user had active
  HANDLE show_ = INVALID_HANDLE_VALUE;   // ours
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE wake_ = nullptr;  // set on a break, so that a key read sees it at once
  bool inputIsConsole_ = false;
  DWORD savedInputMode_ = 0;
  bool haveInputMode_ = false;
  CONSOLE_SCREEN_BUFFER_INFOEX userInfo_{};
  bool haveUserInfo_ = false;
  std::wstring savedTitle_;
  // What the console's buffer shows of the screen model.
  ShownScreen painted_;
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

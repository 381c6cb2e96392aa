// The terminal as a view of the text screen, through ncursesw. After every
// change the program shows, Show sends what differs from what the terminal
// already has.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "base/shown_screen.h"
#include "pc/text_screen.h"
#include "terminal/palette.h"

namespace frostwhim {

class TerminalView {
 public:
  // Opens the terminal on `out`. A TERM that is unset or unknown gives way to
  // xterm-256color, then ansi. Gives nullptr when nothing can be drawn there
  // (a terminal without cursor addressing); `why` then says so.
  static std::unique_ptr<TerminalView> Open(std::FILE* out, std::FILE* in, bool utf8,
                                            std::string& why);
  ~TerminalView();

  void Show(const TextScreen& screen);
  // In a window of fewer rows than the screen, moves the view so that the
  // cursor's row is in it: as near the top of the screen as that allows,
  // the pictures clipped at the bottom as before. For the moments the user
  // looks at the cursor (a wait, a key read), not every text, so that a
  // picture being drawn does not make the view jump about.
  void FollowCursor(const TextScreen& screen);
  // Sends everything again: after a resize, or when the program continues
  // after it was stopped.
  void Redraw(const TextScreen& screen);
  // `height` and `width` as the terminal reports them, 0 to 65535.
  void Resize(int height, int width, const TextScreen& screen);
  // Gives the terminal back to the shell while the program is stopped.
  void Suspend();
  // Runs ncurses' update with nothing to send. After a sleep the first
  // update of the terminal finds code and data out of the caches and takes
  // twice as long; warmed up just before a deadline, it does not.
  void WarmUp();
  // Gives the terminal back for good, showing `screen` as it stands.
  void Close(const TextScreen& screen);
  // Ends without a word to a terminal that is no longer ours (another
  // process group holds it).
  void Abandon();
  // What puts the terminal's own state right (main screen, colours, cursor)
  // when there is no time for anything else: after a crash.
  const std::string& EmergencyReset() const { return emergencyReset_; }

  ColourDepth depth() const { return depth_; }

 private:
  TerminalView() = default;
  // Starts the terminal's colours (as many as it has), pair 0 and erased
  // cells the show's white on black.
  void StartColours();
  short PairFor(int foreground, int background);
  void Paint(const TextScreen& screen, bool everything);
  // Puts the cursor where the model's is and sends what changed.
  void Present(const TextScreen& screen);
  void LeaveOnMainScreen(const TextScreen& screen);
  // The rows of the screen above the window (0 when the window holds row 1),
  // for a cursor on `cursorRow`.
  static int TopFor(int cursorRow);
  // How many of the screen's rows the window shows, from top_ + 1.
  int ShownRows() const;

  void* screen_ = nullptr;  // ncurses' SCREEN
  std::FILE* out_ = nullptr;
  bool utf8_ = true;
  bool closed_ = false;
  static constexpr int kNormalForeground = 15;
  static constexpr int kNormalBackground = 0;
  ColourDepth depth_ = ColourDepth::Mono;
  int normalForeground_ = -1;  // pair 0's colours on this terminal
  int normalBackground_ = -1;
  std::array<std::array<short, 8>, 16> pairs_{};
  short nextPair_ = 1;
  // What the terminal shows: the cells as painted, and the model's rows and
  // cursor as last seen. Until shownValid_, nothing is.
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shownCells_{};
  bool shownValid_ = false;
  ShownScreen shown_;
  int top_ = 0;
  std::string emergencyReset_;
};

}  // namespace frostwhim

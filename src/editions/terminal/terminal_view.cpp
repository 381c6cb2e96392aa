#include "terminal/terminal_view.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "posix/posix.h"
#include "terminal/signals.h"

namespace frostwhim {
namespace {

// tputs writes through a plain function; this is where it writes to.
std::string* gPaddedOut = nullptr;
int CollectPadded(int c) {
  *gPaddedOut += static_cast<char>(c);
  return c;
}

// A capability's string as the terminal must get it: with its "$<...>"
// padding turned into the delay characters it stands for, or dropped.
void AppendPadded(std::string& out, const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  gPaddedOut = &out;
  tputs(value, 1, CollectPadded);
  gPaddedOut = nullptr;
}

void AppendCapability(std::string& out, const char* name) {
  AppendPadded(out, tigetstr(const_cast<char*>(name)));
}

// Whether colour numbers are red-green-blue values. RGB is a flag in most
// descriptions, a count of bits or a list of them in a few.
bool ReportsRgb() {
  char name[] = "RGB";
  if (tigetflag(name) == 1) return true;
  if (tigetnum(name) > 0) return true;
  const char* bits = tigetstr(name);
  return bits != nullptr && bits != reinterpret_cast<const char*>(-1);
}

// False only for a description that loads and lacks cursor addressing; one
// that does not load here is left to newterm to try.
bool CanPlaceCursor(const char* name, std::FILE* out) {
  int status = 0;
  if (setupterm(name, fileno(out), &status) != OK) return true;
  const char* address = tigetstr(const_cast<char*>("cup"));
  const bool can = address != nullptr && address != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return can;
}

// Only the 80 x 25 screen is ever drawn, and ncurses keeps buffers as big as
// the size it is told (gigabytes at 30000 x 30000; 65535 overflows them).
// It is told at most what the screen needs; a size of 0 is a terminal that
// does not know its own, taken as big enough.
int ClampedRows(int reported) { return reported <= 0 ? kScreenRows : std::min(reported, kScreenRows); }
int ClampedColumns(int reported) { return reported <= 0 ? kScreenColumns : std::min(reported, kScreenColumns); }

// ncurses would size itself from the terminal's report unchecked; the size it
// reads first from LINES and COLUMNS is the clamped one. LINES and COLUMNS
// are set to it, from the report on `fd`, while ncurses starts, then put
// back as they were.
class SizeForNcurses {
 public:
  explicit SizeForNcurses(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return;
    Keep("LINES", savedLines_, hadLines_);
    Keep("COLUMNS", savedColumns_, hadColumns_);
    setenv("LINES", std::to_string(ClampedRows(size.ws_row)).c_str(), 1);
    setenv("COLUMNS", std::to_string(ClampedColumns(size.ws_col)).c_str(), 1);
    set_ = true;
  }
  ~SizeForNcurses() {
    if (!set_) return;
    Put("LINES", savedLines_, hadLines_);
    Put("COLUMNS", savedColumns_, hadColumns_);
  }

 private:
  static void Keep(const char* name, std::string& value, bool& had) {
    const char* now = std::getenv(name);
    had = now != nullptr;
    if (had) value = now;
  }
  static void Put(const char* name, const std::string& value, bool had) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
  }
  bool set_ = false;
  bool hadLines_ = false, hadColumns_ = false;
  std::string savedLines_, savedColumns_;
};

// What ncurses takes from the heap to start on the 80 x 25 screen, with room
// to spare. It does not check every allocation while it loads a terminal's
// description: short of memory it crashes rather than fail, so this much is
// asked for before it starts, and handed back for it to use.
constexpr std::size_t kNcursesStartBytes = 256 * 1024;

bool IsBlankOnBlack(const TextScreen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (cell.glyph != ' ' || cell.background != 0) return false;
    }
  }
  return true;
}

// The first terminal description of TERM, xterm-256color and ansi that
// loads, started on `out` and `in`. nullptr, with `why` saying so (and errno
// a lack of resources, or 0), when none loads or the first that loads cannot
// place the cursor.
SCREEN* StartNcurses(std::FILE* out, std::FILE* in, std::string& why) {
  const char* candidates[] = {std::getenv("TERM"), "xterm-256color", "ansi"};
  for (const char* name : candidates) {
    if (name == nullptr || *name == '\0') continue;
    if (!CanPlaceCursor(name, out)) {
      // A dumb or hard-copy terminal: escape sequences would only garble
      // it. Asked before ncurses starts, which would already send it a
      // carriage return on the way out.
      why = std::string("the terminal cannot place the cursor (TERM=") + name + ")";
      return nullptr;
    }
    SCREEN* screen = newterm(name, out, in);
    if (screen != nullptr) return screen;
  }
  // ncurses tries several places and keeps no error of its own: whether a
  // file could be opened at all is asked here, so that a lack of
  // descriptors is named as the cause.
  int failure = 0;
  const int probe = fcntl(fileno(out), F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) close(probe);
  else if (errno == EMFILE || errno == ENFILE) failure = errno;
  why = failure != 0 ? std::string("the terminal description could not be read: ") + std::strerror(failure)
                     : "no terminal description could be loaded";
  errno = failure;  // for the caller to tell a lack of resources
  return nullptr;
}

// Keys one at a time and unechoed, line ends and the cursor as the program
// sends them, nothing scrolled or shifted by the terminal itself.
void SetModes() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  idcok(stdscr, FALSE);
  // ncurses would look for typed keys before every update; our keys are read
  // elsewhere, and the look costs a system call per character of a syllable.
  typeahead(-1);
}

// What puts the terminal's own state right: the main screen, plain
// attributes and colours, the normal cursor.
std::string EmergencyResetSequence() {
  std::string reset;
  AppendCapability(reset, "rmcup");
  AppendCapability(reset, "sgr0");
  AppendCapability(reset, "op");
  AppendCapability(reset, "cnorm");
  return reset;
}

}  // namespace

std::unique_ptr<TerminalView> TerminalView::Open(std::FILE* out, std::FILE* in, bool utf8,
                                                 std::string& why) {
  // Made before ncurses starts, so that nothing that can fail for want of
  // memory comes between its start and the view that ends it.
  std::unique_ptr<TerminalView> view(new TerminalView());
  if (!MemoryToSpare(kNcursesStartBytes)) {
    why = "out of memory";
    errno = ENOMEM;  // for the caller to tell a lack of resources
    return nullptr;
  }
  const SizeForNcurses sized(fileno(out));
  SCREEN* screen = StartNcurses(out, in, why);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  view->screen_ = screen;
  view->out_ = out;
  view->utf8_ = utf8;
  SetModes();
  view->StartColours();
  curs_set(1);
  view->emergencyReset_ = EmergencyResetSequence();
  return view;
}

void TerminalView::StartColours() {
  if (has_colors()) {
    start_color();
#if NCURSES_EXT_COLORS
    depth_ = DepthForColours(COLORS, ReportsRgb());
#else
    // Without extended colours ncurses cannot pass a red-green-blue value;
    // a direct-colour terminal still has the eight colours numbered 0 to 7.
    depth_ = ReportsRgb() ? ColourDepth::Eight : DepthForColours(COLORS, false);
#endif
    // ncurses puts the terminal back to pair 0 after every update. Making
    // pair 0 the lit syllables' white on black, sent as explicit colours,
    // spares two colour changes for every character sung.
    normalForeground_ = ForegroundFor(depth_, kNormalForeground).index;
    normalBackground_ = BackgroundFor(depth_, kNormalBackground);
    assume_default_colors(normalForeground_, normalBackground_);
  }
  // Erased cells are black too, also outside the 80 x 25 screen: a terminal
  // with a light background still shows the show on black.
  wbkgdset(stdscr, static_cast<chtype>(' ') | COLOR_PAIR(PairFor(kNormalForeground, kNormalBackground)));
}

TerminalView::~TerminalView() {
  if (!closed_ && screen_ != nullptr) {
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
  }
}

short TerminalView::PairFor(int foreground, int background) {
  if (depth_ == ColourDepth::Mono) return 0;
  const int foregroundIndex = ForegroundFor(depth_, foreground).index;
  const int backgroundIndex = BackgroundFor(depth_, background);
  if (foregroundIndex == normalForeground_ && backgroundIndex == normalBackground_) return 0;
  short& pair = pairs_[foreground & 0x0F][background & 0x07];
  if (pair == 0) {
    if (nextPair_ >= COLOR_PAIRS) return 1;  // more colours than pairs: make do
    pair = nextPair_++;
#if NCURSES_EXT_COLORS
    // Red-green-blue values do not fit the short of init_pair.
    init_extended_pair(pair, foregroundIndex, backgroundIndex);
#else
    init_pair(pair, static_cast<short>(foregroundIndex), static_cast<short>(backgroundIndex));
#endif
  }
  return pair;
}

int TerminalView::TopFor(int cursorRow) {
  const int windowRows = std::min(std::max(LINES, 1), kScreenRows);
  return std::clamp(cursorRow - windowRows, 0, kScreenRows - windowRows);
}

int TerminalView::ShownRows() const { return std::min(LINES, kScreenRows - top_); }

void TerminalView::FollowCursor(const TextScreen& screen) {
  const int top = TopFor(screen.CursorRow());
  if (top == top_) return;
  top_ = top;
  Paint(screen, true);
  shownValid_ = true;
  shown_.ShowRevision(screen);
}

void TerminalView::Paint(const TextScreen& screen, bool everything) {
  top_ = std::min(top_, TopFor(kScreenRows));  // a window that grew
  const int shownRows = ShownRows();
  const int shownColumns = std::min(COLS, kScreenColumns);
  for (int line = 1; line <= shownRows; ++line) {
    const int row = top_ + line;
    // Only rows that changed since they were last shown are looked at: a
    // syllable's character costs one row, not the whole screen.
    if (!everything && !shown_.RowChanged(screen, row)) continue;
    shown_.ShowRow(screen, row);
    for (int column = 1; column <= shownColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      Cell& shown = shownCells_[row - 1][column - 1];
      if (!everything && shown == cell) continue;
      shown = cell;
      const TerminalColour colour = depth_ == ColourDepth::Mono
                                        ? MonoAttributesFor(cell.foreground, cell.background)
                                        : ForegroundFor(depth_, cell.foreground);
      attr_t attributes = (colour.bold ? A_BOLD : 0) | (colour.reverse ? A_REVERSE : 0);
      const short pair = PairFor(cell.foreground, cell.background);
      if (utf8_) {
        const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437ToUnicode[cell.glyph]), L'\0'};
        cchar_t wide;
        setcchar(&wide, glyph, attributes, pair, nullptr);
        mvadd_wch(line - 1, column - 1, &wide);
      } else {
        const GlyphFallback fallback = FallbackFor(cell.glyph);
        chtype glyph = fallback.lineDrawing ? NCURSES_ACS(fallback.ascii)
                                            : static_cast<chtype>(static_cast<unsigned char>(fallback.ascii));
        if (glyph == 0) glyph = static_cast<chtype>(PlainLookAlike(cell.glyph));
        mvaddch(line - 1, column - 1, glyph | attributes | COLOR_PAIR(pair));
      }
    }
  }
  Present(screen);
}

void TerminalView::Present(const TextScreen& screen) {
  // The cursor stands where the model's does, or as near as the window allows.
  shown_.ShowCursor(screen);
  move(std::clamp(shown_.CursorRow() - top_, 1, std::max(LINES, 1)) - 1,
       std::max(std::min(shown_.CursorColumn(), COLS) - 1, 0));
  wnoutrefresh(stdscr);
  const OutputWatch writing;
  doupdate();
}

void TerminalView::Show(const TextScreen& screen) {
  if (shownValid_ && !shown_.CellsChanged(screen)) {
    if (shown_.CursorMoved(screen)) Present(screen);
    return;
  }
  Paint(screen, !shownValid_);
  shownValid_ = true;
  shown_.ShowRevision(screen);
}

void TerminalView::Redraw(const TextScreen& screen) {
  clearok(curscr, TRUE);
  werase(stdscr);
  Paint(screen, true);
  shownValid_ = true;
  shown_.ShowRevision(screen);
}

void TerminalView::Resize(int height, int width, const TextScreen& screen) {
  resize_term(ClampedRows(height), ClampedColumns(width));
  Redraw(screen);
}

void TerminalView::WarmUp() {
  const OutputWatch writing;
  doupdate();
}

void TerminalView::Suspend() {
  const OutputWatch writing;
  endwin();
  std::fflush(out_);
}

void TerminalView::Abandon() {
  closed_ = true;  // the process is ending; nothing more is sent
}

void TerminalView::Close(const TextScreen& screen) {
  if (closed_) return;
  closed_ = true;
  const OutputWatch writing;
  endwin();
  LeaveOnMainScreen(screen);
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
}

// ncurses ends on the main screen with the cursor at the bottom; the show
// ends with its own screen in view, so put it there again, then give the
// shell its colours back. A screen left blank on black (the normal end) is
// the terminal's own cleared screen: its default colours, not painted black,
// so that a light theme gets its background back. Anything else (the "^C"
// line after a break) stays in the show's colours.
void TerminalView::LeaveOnMainScreen(const TextScreen& screen) {
  std::string out;
  const bool colours = depth_ != ColourDepth::Mono && set_a_background != nullptr &&
                       set_a_foreground != nullptr;
  int lastForeground = -1;
  int lastBackground = -1;
  auto setColours = [&](int foreground, int background) {
    if (foreground == lastForeground && background == lastBackground) return;
    AppendCapability(out, "sgr0");
    if (colours) {
      const TerminalColour fg = ForegroundFor(depth_, foreground);
      AppendPadded(out, tiparm(set_a_foreground, fg.index));
      AppendPadded(out, tiparm(set_a_background, BackgroundFor(depth_, background)));
      if (fg.bold) AppendCapability(out, "bold");
    } else {
      const TerminalColour mono = MonoAttributesFor(foreground, background);
      if (mono.bold) AppendCapability(out, "bold");
      if (mono.reverse) AppendCapability(out, "rev");
    }
    lastForeground = foreground;
    lastBackground = background;
  };

  top_ = TopFor(screen.CursorRow());  // left where the cursor stands
  const int shownRows = ShownRows();
  const int shownColumns = std::min(COLS, kScreenColumns);
  const bool blank = IsBlankOnBlack(screen);
  if (blank) {
    AppendCapability(out, "sgr0");
    AppendCapability(out, "op");
  } else {
    setColours(screen.At(1, 1).foreground, 0);
  }
  AppendCapability(out, "clear");
  for (int line = 1; line <= shownRows; ++line) {
    const int row = top_ + line;
    int last = 0;  // the last cell of the row that differs from a black blank
    for (int column = 1; column <= shownColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (cell.glyph != ' ' || cell.background != 0) last = column;
    }
    if (last == 0) continue;
    AppendPadded(out, tiparm(cursor_address, line - 1, 0));
    for (int column = 1; column <= last; ++column) {
      const Cell& cell = screen.At(column, row);
      setColours(cell.foreground, cell.background);
      if (utf8_) AppendUtf8(out, kCp437ToUnicode[cell.glyph]);
      else out += PlainLookAlike(cell.glyph);
    }
  }
  AppendPadded(out, tiparm(cursor_address, std::clamp(screen.CursorRow() - top_, 1, shownRows) - 1,
                std::min(screen.CursorColumn(), shownColumns) - 1));
  AppendCapability(out, "sgr0");
  AppendCapability(out, "op");
  AppendCapability(out, "cnorm");
  std::fwrite(out.data(), 1, out.size(), out_);
  std::fflush(out_);
}

}  // namespace frostwhim

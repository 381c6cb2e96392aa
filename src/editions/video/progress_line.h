// The maker's progress bar as one line of text that fits the terminal:
// "frostwhim-video: making NAME [#####.....]  42% 0:03 left", giving up
// the bar's length, then the name's beginning, the words before it, the
// name and at last the bar as the terminal narrows. Pure.
#pragma once

#include <string>

namespace frostwhim {

// `secondsLeft` below 0: not known yet. `columns`: the terminal's width;
// the line takes at most one column less, since writing the last column
// makes some terminals wrap.
std::string ProgressLine(const std::string& name, int percent, int secondsLeft, int columns);

// How many columns a UTF-8 text takes at most: one a character, two from
// U+1100 on (where the wide scripts begin), so that a line worked out by it
// never wraps.
int TextColumns(const std::string& text);

// A name, or anything else given to the program, as it may go to a
// terminal: its control characters (C0, DEL and C1) and bytes that are not
// UTF-8 shown as "?", so that no escape sequence in it reaches the terminal.
std::string Printable(const std::string& name);

// What redraws the progress line: the line over the old one, the rest of
// the screen from its end cleared, then the cursor back at its start. A
// terminal that re-wraps its lines when it narrows (tmux, most others)
// keeps the cursor at the start of the now longer old line, so that the
// clear takes every row of it; one that cuts lines short keeps the row.
// The clear is never sent from the screen's first column: tmux takes a
// clear from its top left corner for a new screen and keeps the old one
// in its history.
std::string ProgressRedraw(const std::string& line);
// What takes the progress line away (a blank where it began), the cursor
// left at its start.
inline constexpr const char* kProgressClear = "\r \033[J\r";

}  // namespace frostwhim

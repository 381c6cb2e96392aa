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

// How many columns a UTF-8 text takes, one a character.
int TextColumns(const std::string& text);

// The name with its control characters shown as "?": it goes to a terminal.
std::string Printable(const std::string& name);

}  // namespace frostwhim

// Keys one at a time from standard input, as the user types them, through
// the key decoder. While it waits it keeps the console serviced: the screen
// shown, signals acted on.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>

#include "base/key_queue.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"

namespace frostwhim {

class TerminalKeys : public KeySource {
 public:
  // `service` runs before every wait for input; it may throw to end the read.
  // `dueNs` says when it wants to run again without a key (0: only then).
  TerminalKeys(bool utf8, std::function<void()> service, std::function<std::int64_t()> dueNs = {})
      : decoder_(utf8), service_(std::move(service)), dueNs_(std::move(dueNs)) {}

  Key NextKey() override;

 private:
  KeyDecoder decoder_;
  std::function<void()> service_;
  std::function<std::int64_t()> dueNs_;
  KeyQueue queue_;
  bool ended_ = false;
};

// Keys one at a time as the user types them: no echo by the terminal, no
// line buffering, no flow control that could freeze the show's output;
// Ctrl-C, Ctrl-Z and Ctrl-\ still raise their signals.
void ApplyInputSettings(int fd);

// Gives back on `fd` what the program changed of the settings it `found`
// there to make them `set`, where nobody has changed them since (see
// SettingsToGiveBack): against `now` when they were read before a library
// put its own back (ncurses' endwin puts back what it found, blindly), or as
// read here. Safe in a signal handler.
void PutSettingsBack(int fd, const termios& found, const termios& set, int when,
                     const termios* now = nullptr);

// Drops what was typed on the controlling terminal and not read: a greeting
// must never hand the shell a command the user did not see. Standard input
// when it is that terminal; otherwise the terminal itself (`echo n |
// frostwhim`, `frostwhim < answers.txt`), when this job holds it.
void DropTypedKeys(bool inputIsTerminal);

}  // namespace frostwhim

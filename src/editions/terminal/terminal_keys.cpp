#include "terminal/terminal_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "posix/posix.h"
#include "terminal/settings_back.h"
#include "terminal/signals.h"

namespace frostwhim {
namespace {

// A lone Esc waits this long for the rest of a key's sequence.
constexpr std::int64_t kEscapeWaitNs = 25'000'000;

}  // namespace

Key TerminalKeys::NextKey() {
  for (;;) {
    if (!queue_.Empty()) return queue_.Pop();
    service_();
    if (ended_) return Key{KeyKind::EndOfInput, 0};
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    std::int64_t waitNs = decoder_.Pending() ? kEscapeWaitNs : -1;
    const std::int64_t due = dueNs_ ? dueNs_() : 0;
    if (due != 0) {
      const std::int64_t untilDue = std::max<std::int64_t>(due - MonotonicNowNs(), 0);
      waitNs = waitNs < 0 ? untilDue : std::min(waitNs, untilDue);
    }
    const bool escapeWaitOnly = decoder_.Pending() && waitNs == kEscapeWaitNs;
    const timespec timeout = TimespecOf(waitNs < 0 ? 0 : waitNs);
    const int ready = PollFor(watched, 2, waitNs < 0 ? nullptr : &timeout);
    if (ready > 0 && watched[1].revents != 0) DrainWake();
    if (ready == 0 && escapeWaitOnly) {
      queue_.Push(decoder_.Flush());
    } else if (ready > 0 && watched[0].revents != 0) {
      unsigned char bytes[256];
      const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) queue_.Push(decoder_.Feed(bytes[i]));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ended_ = true;  // end of a file or pipe, a hang-up, or no input at all
        queue_.Push(decoder_.Flush());
      }
    }
  }
}

void ApplyInputSettings(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSADRAIN, &settings);
}

void PutSettingsBack(int fd, const termios& found, const termios& set, int when, const termios* now) {
  termios current{};
  if (now == nullptr) {
    if (tcgetattr(fd, &current) != 0) return;  // no terminal left to give back
    now = &current;
  }
  const termios back = SettingsToGiveBack(found, set, *now);
  tcsetattr(fd, when, &back);
}

}  // namespace frostwhim

namespace frostwhim {

void DropTypedKeys(bool inputIsTerminal) {
  if (inputIsTerminal) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    return;
  }
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return;  // none: nothing was typed for a shell
  // A background job would be stopped for touching another's input.
  if (InForeground(terminal)) tcflush(terminal, TCIFLUSH);
  close(terminal);
}

}  // namespace frostwhim

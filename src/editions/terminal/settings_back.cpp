#include "terminal/settings_back.h"

namespace frostwhim {
namespace {

tcflag_t FlagsBack(tcflag_t found, tcflag_t set, tcflag_t now) {
  const tcflag_t ours = (found ^ set) & ~(now ^ set);
  return (now & ~ours) | (found & ours);
}

}  // namespace

termios SettingsToGiveBack(const termios& found, const termios& set, const termios& now) {
  termios back = now;
  back.c_iflag = FlagsBack(found.c_iflag, set.c_iflag, now.c_iflag);
  back.c_oflag = FlagsBack(found.c_oflag, set.c_oflag, now.c_oflag);
  back.c_cflag = FlagsBack(found.c_cflag, set.c_cflag, now.c_cflag);
  back.c_lflag = FlagsBack(found.c_lflag, set.c_lflag, now.c_lflag);
  for (unsigned i = 0; i < NCCS; ++i) {
    if (found.c_cc[i] != set.c_cc[i] && now.c_cc[i] == set.c_cc[i]) back.c_cc[i] = found.c_cc[i];
  }
  return back;
}

}  // namespace frostwhim

#include "terminal/settings_back.h"

#include <gtest/gtest.h>

namespace frostwhim {
namespace {

// A parent's settings (no echo, no line editing, as `watch` sets them), then
// the program's changes on top: no flow control, a read returns each byte.
termios Found() {
  termios found{};
  found.c_iflag = IXON | ICRNL;
  found.c_oflag = OPOST;
  found.c_lflag = ISIG | IEXTEN;
  found.c_cc[VMIN] = 0;
  found.c_cc[VINTR] = 3;
  return found;
}

termios Set() {
  termios set = Found();
  set.c_iflag &= ~static_cast<tcflag_t>(IXON);
  set.c_cc[VMIN] = 1;
  return set;
}

TEST(SettingsBack, GivesBackOnlyWhatTheProgramChangedAndNobodyChangedSince) {
  struct Case {
    const char* what;
    void (*meanwhile)(termios&);  // what someone else did while the program ran
    void (*expected)(termios&);   // the settings given back, from Found()
  };
  const Case cases[] = {
      {"nobody changed them: as found", [](termios&) {}, [](termios&) {}},
      {"the parent put its own back first (watch): its own stay",
       [](termios& t) {
         t.c_iflag |= IXON;
         t.c_lflag |= ICANON | ECHO;
         t.c_cc[VMIN] = 4;
       },
       [](termios& t) {
         t.c_lflag |= ICANON | ECHO;
         t.c_cc[VMIN] = 4;
       }},
      {"someone turned echo on: it stays, the program's own changes go back",
       [](termios& t) { t.c_lflag |= ECHO; }, [](termios& t) { t.c_lflag |= ECHO; }},
      {"someone else's change to what the program never touched stays",
       [](termios& t) {
         t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
         t.c_cc[VINTR] = 7;
       },
       [](termios& t) {
         t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
         t.c_cc[VINTR] = 7;
       }},
  };
  for (const Case& c : cases) {
    termios now = Set();
    c.meanwhile(now);
    termios expected = Found();
    c.expected(expected);
    const termios back = SettingsToGiveBack(Found(), Set(), now);
    EXPECT_EQ(back.c_iflag, expected.c_iflag) << c.what;
    EXPECT_EQ(back.c_oflag, expected.c_oflag) << c.what;
    EXPECT_EQ(back.c_cflag, expected.c_cflag) << c.what;
    EXPECT_EQ(back.c_lflag, expected.c_lflag) << c.what;
    for (unsigned i = 0; i < NCCS; ++i) EXPECT_EQ(back.c_cc[i], expected.c_cc[i]) << c.what << ", c_cc " << i;
  }
}

}  // namespace
}  // namespace frostwhim

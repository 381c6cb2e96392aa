// What an edition says at the end of a show, from what its console noted:
// one line a reason, in one order, and only the start's failure where the
// show could not start.
#include <gtest/gtest.h>

#include <string>

#include "base/run_show.h"

namespace frostwhim {
namespace {

struct EndCase {
  const char* name;
  ShowEnd end;
  const char* report;
};

TEST(ShowEndReport, SaysOneLineAReasonAndOnlyWhatTheUserAskedAbout) {
  const EndCase cases[] = {
      {"a show seen and heard", {}, ""},
      {"sounds asked for, the device fine", {.tonesAsked = true}, ""},
      {"no sounds asked for: the device's problem is nobody's", {.tonesAsked = false, .soundProblem = "no sound device"}, ""},
      {"sounds asked for, none to be had", {.tonesAsked = true, .soundProblem = "no sound device"},
       "frostwhim: played without sound: no sound device\n"},
      {"nothing drawn", {.unseenBecause = "standard output is closed"},
       "frostwhim: the pictures could not be shown: standard output is closed\n"},
      {"nothing drawn and nothing heard: the pictures first",
       {.unseenBecause = "the terminal is not this program's controlling terminal",
        .tonesAsked = true,
        .soundProblem = "the sound device did not answer"},
       "frostwhim: the pictures could not be shown: the terminal is not this program's controlling terminal\n"
       "frostwhim: played without sound: the sound device did not answer\n"},
      {"no start: that alone", {.startFailure = "no console window to show it in",
        .unseenBecause = "standard output is closed",
        .tonesAsked = true,
        .soundProblem = "no sound device"},
       "frostwhim: cannot start: no console window to show it in\n"},
  };
  for (const EndCase& c : cases) EXPECT_EQ(ShowEndReport(c.end), c.report) << c.name;
}

}  // namespace
}  // namespace frostwhim

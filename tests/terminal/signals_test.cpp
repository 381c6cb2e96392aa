// The crash handler as a crashing process meets it: in a child of its own,
// so that the crash ends only the child.
#include "terminal/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace frostwhim {
namespace {

volatile bool gDeeper = true;

// Each call a page of stack, until there is none.
int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (gDeeper) return Recurse(depth + 1) + frame[0];
  return frame[0];
}

TEST(CrashHandler, GivesTheTerminalBackAfterAStackOverflow) {
  int reset[2];
  ASSERT_EQ(pipe(reset), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reset[0]);
    CatchSignals();
    KeepResetForCrash(reset[1], "reset");  // stands for the terminal's reset
    _exit(Recurse(0));
  }
  close(reset[1]);
  std::string written;
  char buffer[64];
  ssize_t got;
  while ((got = read(reset[0], buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<std::size_t>(got));
  close(reset[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(written, "reset");
}

}  // namespace
}  // namespace frostwhim

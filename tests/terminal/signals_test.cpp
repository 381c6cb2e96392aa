// The crash handler as a crashing process meets it: in a child of its own,
// so that the crash ends only the child.
#include "terminal/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "stack_overflow.h"

namespace frostwhim {
namespace {

// A thread as the sound device starts one: its caught signals blocked, a
// stack for crashes of its own kept, then too deep a call.
void* OverflowOnAThreadOfItsOwn(void*) {
  BlockCaughtSignals();
  KeepCrashStackForThisThread();
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(OverflowTheStack()));
}

void OverflowOnTheProgramsThread() { _exit(OverflowTheStack()); }

void OverflowOnAnotherThread() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, OverflowOnAThreadOfItsOwn, nullptr) != 0) _exit(100);
  pthread_join(thread, nullptr);
  _exit(101);
}

struct Overflow {
  const char* where;
  void (*run)();
};

class CrashHandler : public ::testing::TestWithParam<Overflow> {};

TEST_P(CrashHandler, GivesTheTerminalBackAfterAStackOverflow) {
  int reset[2];
  ASSERT_EQ(pipe(reset), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reset[0]);
    CatchSignals();
    KeepResetForCrash(reset[1], "reset");  // stands for the terminal's reset
    GetParam().run();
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

INSTANTIATE_TEST_SUITE_P(OnEachThread, CrashHandler,
                         ::testing::Values(Overflow{"OnTheProgramsThread", OverflowOnTheProgramsThread},
                                           Overflow{"OnAnotherThread", OverflowOnAnotherThread}),
                         [](const ::testing::TestParamInfo<Overflow>& info) { return std::string(info.param.where); });

}  // namespace
}  // namespace frostwhim

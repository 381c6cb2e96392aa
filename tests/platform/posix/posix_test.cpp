// The few system calls behind posix.h, built twice: with the Linux calls
// where they exist, and with the plain POSIX fallbacks only.
#include "posix/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace frostwhim {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_TRUE(MakeWakePipe(fds)); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(Posix, WakePipeIsNonBlockingAndClosedOnExec) {
  Pipe pipe;
  for (int fd : pipe.fds) {
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << fd;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  }
  char byte;
  EXPECT_EQ(read(pipe.fds[0], &byte, 1), -1);  // empty: at once, not a hang
}

TEST(Posix, PollForReportsWhatIsReadable) {
  Pipe quiet, woken;
  ASSERT_EQ(write(woken.fds[1], "x", 1), 1);
  // A negative descriptor is skipped, as poll skips it.
  pollfd fds[3] = {{quiet.fds[0], POLLIN, POLLIN}, {-1, POLLIN, POLLIN}, {woken.fds[0], POLLIN, 0}};
  const timespec none{0, 0};
  EXPECT_EQ(PollFor(fds, 3, &none), 1);
  EXPECT_EQ(fds[0].revents, 0);
  EXPECT_EQ(fds[1].revents, 0);
  EXPECT_NE(fds[2].revents & POLLIN, 0);
}

TEST(Posix, PollForWaitsItsTimeoutAndNoLess) {
  Pipe quiet;
  pollfd fds[1] = {{quiet.fds[0], POLLIN, 0}};
  const timespec wait{0, 3'000'000};
  const std::int64_t start = MonotonicNowNs();
  EXPECT_EQ(PollFor(fds, 1, &wait), 0);
  EXPECT_GE(MonotonicNowNs() - start, 3'000'000);
}

TEST(Posix, PollForMarksADescriptorThatIsNotOpen) {
  // The caller then reads it, gets the error and stops: no busy loop.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  pollfd watched[1] = {{fds[0], POLLIN, 0}};
  const timespec none{0, 0};
  EXPECT_EQ(PollFor(watched, 1, &none), 1);
  EXPECT_NE(watched[0].revents & POLLNVAL, 0);
}

TEST(Posix, SleepUntilNeverWakesEarly) {
  for (const std::int64_t aheadNs : {-1'000'000LL, 0LL, 200'000LL, 2'000'000LL}) {
    const std::int64_t deadline = MonotonicNowNs() + aheadNs;
    SleepUntilNs(deadline);
    EXPECT_GE(MonotonicNowNs(), deadline) << aheadNs;
  }
}

TEST(Posix, AsideFileIsPrivateAndKeepsWhatIsWritten) {
  const int fd = MakeAsideFile();
  ASSERT_GE(fd, 0);
  struct stat status {};
  ASSERT_EQ(fstat(fd, &status), 0);
  EXPECT_EQ(status.st_nlink, 0u);  // no name anyone else could open
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_EQ(write(fd, "said", 4), 4);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  char back[4];
  ASSERT_EQ(read(fd, back, 4), 4);
  EXPECT_EQ(std::string(back, 4), "said");
  close(fd);
}

}  // namespace
}  // namespace frostwhim

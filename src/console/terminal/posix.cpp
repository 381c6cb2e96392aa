#include "console/terminal/posix.h"

#include <fcntl.h>
#include <unistd.h>

#if FROSTWHIM_HAVE_MEMFD_CREATE
#include <sys/mman.h>
#endif
#if FROSTWHIM_HAVE_PR_SET_TIMERSLACK
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace frostwhim {

std::int64_t MonotonicNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec TimespecOf(std::int64_t ns) {
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

bool MakeWakePipe(int fds[2]) {
#if FROSTWHIM_HAVE_PIPE2
  return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fcntl(fds[i], F_SETFD, fcntl(fds[i], F_GETFD) | FD_CLOEXEC);
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
  }
  return true;
#endif
}

int PollFor(pollfd* fds, nfds_t count, const timespec* timeout) {
#if FROSTWHIM_HAVE_PPOLL
  return ppoll(fds, count, timeout, nullptr);
#else
  // poll counts in whole milliseconds: round up, so that a wait is never
  // cut short (the caller's own deadline logic takes up the rest).
  int ms = -1;
  if (timeout != nullptr) {
    const std::int64_t ns = std::int64_t{timeout->tv_sec} * 1'000'000'000 + timeout->tv_nsec;
    ms = static_cast<int>((ns + 999'999) / 1'000'000);
  }
  return poll(fds, count, ms);
#endif
}

int MakeAsideFile() {
#if FROSTWHIM_HAVE_MEMFD_CREATE
  const int memory = memfd_create("frostwhim-stderr", MFD_CLOEXEC);
  if (memory >= 0) return memory;
#endif
  // An unlinked temporary file: nobody else can open it, and it goes away
  // with the process.
  const char* dir = std::getenv("TMPDIR");
  char path[256];
  const int length = snprintf(path, sizeof path, "%s/frostwhim-XXXXXX",
                              dir != nullptr && *dir != '\0' ? dir : "/tmp");
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return -1;
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return fd;
}

void SleepUntilNs(std::int64_t deadlineNs) {
#if FROSTWHIM_HAVE_CLOCK_NANOSLEEP
  const timespec at = TimespecOf(deadlineNs);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
#else
  // A relative sleep measured on the monotonic clock; a signal ends it early,
  // as it would end the absolute one.
  const std::int64_t left = deadlineNs - MonotonicNowNs();
  if (left <= 0) return;
  const timespec span = TimespecOf(left);
  nanosleep(&span, nullptr);
#endif
}

void AskForPreciseWakeUps() {
#if FROSTWHIM_HAVE_PR_SET_TIMERSLACK
  // A note is due to the millisecond; the default slack is 50 us.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
}

}  // namespace frostwhim

#include "posix/posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#if FROSTWHIM_HAVE_MEMFD_CREATE
#include <sys/mman.h>
#endif
#if FROSTWHIM_HAVE_PR_SET_TIMERSLACK
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <climits>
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

#if !FROSTWHIM_HAVE_PPOLL
namespace {

// poll counts in whole milliseconds: rounded up, so that a wait is never cut
// short (the caller's own deadline logic takes up the rest).
int PollInMs(pollfd* fds, nfds_t count, const timespec* timeout) {
  int ms = -1;
  if (timeout != nullptr) {
    const std::int64_t ns = std::int64_t{timeout->tv_sec} * 1'000'000'000 + timeout->tv_nsec;
    ms = static_cast<int>(std::min<std::int64_t>((ns + 999'999) / 1'000'000, INT_MAX));
  }
  return poll(fds, count, ms);
}

}  // namespace
#endif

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
  // pselect rather than poll: macOS documents its poll as not supporting
  // devices, and the terminal is one; select takes them on every Unix, and
  // pselect its timeout in nanoseconds, as ppoll does.
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0 || (fds[i].events & POLLIN) == 0) continue;  // as poll ignores it
    if (fds[i].fd >= FD_SETSIZE) return PollInMs(fds, count, timeout);
    FD_SET(fds[i].fd, &readable);
    highest = std::max(highest, fds[i].fd);
  }
  const int ready = pselect(highest + 1, &readable, nullptr, nullptr, timeout, nullptr);
  // A descriptor that is not open: poll says which (POLLNVAL), so that the
  // caller reads it, gets the error and stops watching it.
  if (ready < 0 && errno == EBADF) return poll(fds, count, 0);
  if (ready <= 0) return ready;
  int marked = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd >= 0 && (fds[i].events & POLLIN) != 0 && FD_ISSET(fds[i].fd, &readable)) {
      fds[i].revents = POLLIN;
      ++marked;
    }
  }
  return marked;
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
  const int length = std::snprintf(path, sizeof path, "%s/frostwhim-XXXXXX",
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
  // Relative sleeps, each measured again on the monotonic clock, until it
  // reads the deadline; a signal ends them early, as it ends the absolute one.
  for (;;) {
    const std::int64_t left = deadlineNs - MonotonicNowNs();
    if (left <= 0) return;
    const timespec span = TimespecOf(left);
    if (nanosleep(&span, nullptr) != 0) return;
  }
#endif
}

void AskForPreciseWakeUps() {
#if FROSTWHIM_HAVE_PR_SET_TIMERSLACK
  // A note is due to the millisecond; the default slack is 50 us.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
}

bool MemoryToSpare(std::size_t bytes) {
  // Kept in a volatile, so that the compiler cannot drop the pair of calls.
  void* volatile spare = std::malloc(bytes);
  const bool had = spare != nullptr;
  std::free(spare);
  return had;
}

}  // namespace frostwhim

// The few system calls for which Linux has a better form than plain POSIX.
// Each has a portable fallback, chosen when the build is configured, so the
// terminal edition also builds on macOS and the BSDs.
#pragma once

#include <poll.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

namespace frostwhim {

std::int64_t MonotonicNowNs();
timespec TimespecOf(std::int64_t ns);

// A pipe whose ends are non-blocking and closed on exec. False on failure.
bool MakeWakePipe(int fds[2]);

// poll with a timeout in nanoseconds (nullptr: none). Only POLLIN is
// watched: all that is asked of it here.
int PollFor(pollfd* fds, nfds_t count, const timespec* timeout);

// A file that only this process can reach, for keeping what is written to
// stderr aside; -1 when none can be made.
int MakeAsideFile();

// Sleeps until the monotonic clock reads `deadlineNs` (or a signal).
void SleepUntilNs(std::int64_t deadlineNs);

// Whether `bytes` can be had from the heap now; they are handed back at
// once, for what is about to need them.
bool MemoryToSpare(std::size_t bytes);

// Asks the kernel to wake the process as precisely as it can.
void AskForPreciseWakeUps();

}  // namespace frostwhim

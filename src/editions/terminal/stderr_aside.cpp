#include "terminal/stderr_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "posix/posix.h"
#include "terminal/signals.h"

namespace frostwhim {

void StderrAside::Capture() {
  if (saved_ >= 0) return;
  // The minimum of 3 keeps the copy off the standard descriptors.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0) return;
  int aside = MakeAsideFile();
  if (aside < 0) aside = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (aside >= 0) {
    dup2(aside, STDERR_FILENO);
    aside_ = aside;  // kept open for a crash to read back
  }
  KeepStderrForCrash(saved_, aside_);
}

void StderrAside::Release(bool replay) {
  if (saved_ < 0) return;
  // Buffered text must go out while descriptor 2 still leads aside.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  // Both descriptors share one offset, left at the end by writing, hence the rewind; a write-only
  // /dev/null fails the first read and replays nothing.
  if (replay && aside_ >= 0 && lseek(aside_, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(aside_, buffer, sizeof buffer)) > 0) {
      if (write(STDERR_FILENO, buffer, static_cast<std::size_t>(got)) != got) break;
    }
  }
  close(saved_);
  saved_ = -1;
  KeepStderrForCrash(-1, -1);
  if (aside_ >= 0) {
    close(aside_);
    aside_ = -1;
  }
}

}  // namespace frostwhim

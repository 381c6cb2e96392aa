// Preloaded into the program: the faults no outside signal can stage, each
// at the moment that shows it, chosen by an environment variable.
//
// FROSTWHIM_HOLD_OUTPUT_AT_HAND_BACK=MARK: output stops, as if the user
//   pressed Ctrl-S, the moment the program starts to give the terminal back
//   (ncurses' endwin); MARK is made to tell the test that it has.
// FROSTWHIM_FAULT_IN_WATCH=MARK: the thread that waits in the background
//   (the one besides the show's in a silent show) faults once MARK exists.
// FROSTWHIM_OVERFLOW_SOUND_THREAD=1: the sound device's thread overflows its
//   stack as it loads SDL.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "stack_overflow.h"

namespace {

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool OnTheMainThread() { return syscall(SYS_gettid) == getpid(); }

void Fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

extern "C" int endwin() {
  static bool held = false;
  const char* mark = std::getenv("FROSTWHIM_HOLD_OUTPUT_AT_HAND_BACK");
  if (mark != nullptr && !held) {
    held = true;
    tcflow(STDOUT_FILENO, TCOOFF);
    close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  return Real<int (*)()>("endwin")();
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  const auto real = Real<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  const char* mark = std::getenv("FROSTWHIM_FAULT_IN_WATCH");
  if (mark == nullptr || timeout != nullptr || OnTheMainThread()) return real(fds, count, timeout, mask);
  // The watch's wait for a signal, in short steps, each looking for the mark.
  const timespec step{0, 10'000'000};
  for (;;) {
    const int ready = real(fds, count, &step, mask);
    if (ready != 0) return ready;
    if (access(mark, F_OK) == 0) Fault();
  }
}

extern "C" void* dlopen(const char* file, int mode) {
  if (file != nullptr && std::strstr(file, "libSDL2") != nullptr && std::getenv("FROSTWHIM_OVERFLOW_SOUND_THREAD")) {
    frostwhim::OverflowTheStack();
  }
  return Real<void* (*)(const char*, int)>("dlopen")(file, mode);
}

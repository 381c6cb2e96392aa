// Preloaded into frostwhim-video by the tests: a disk that fills up. Writes
// to regular files fail with ENOSPC once FROSTWHIM_FULL_AFTER bytes have
// gone to them, as on a full file system.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
long long gWritten = 0;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  static const long long limit = [] {
    const char* value = std::getenv("FROSTWHIM_FULL_AFTER");
    return value != nullptr ? std::atoll(value) : -1LL;
  }();
  struct stat about {};
  if (limit >= 0 && fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
    if (gWritten + static_cast<long long>(size) > limit) {
      errno = ENOSPC;
      return -1;
    }
    gWritten += static_cast<long long>(size);
  }
  return real(fd, data, size);
}

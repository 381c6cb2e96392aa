// Preloaded into frostwhim-video by the tests: a file system that makes no
// unnamed files (as many FUSE, NFS and SMB mounts), where open with
// O_TMPFILE fails with EOPNOTSUPP.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Open = int (*)(const char*, int, ...);

int OpenUnlessUnnamed(const char* name, int flags, va_list rest, const char* real) {
  // O_TMPFILE includes O_DIRECTORY: only the whole of it asks for one.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, real))(name, flags, mode);
}

}  // namespace

extern "C" int open(const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = OpenUnlessUnnamed(name, flags, rest, "open");
  va_end(rest);
  return fd;
}

extern "C" int open64(const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = OpenUnlessUnnamed(name, flags, rest, "open64");
  va_end(rest);
  return fd;
}

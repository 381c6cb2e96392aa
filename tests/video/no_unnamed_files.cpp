// Preloaded into frostwhim-video by the tests: a file system that makes no
// unnamed files (as many FUSE, NFS and SMB mounts), where open with
// O_TMPFILE fails with EOPNOTSUPP.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

// Only the program's own open asks for an unnamed file (FFmpeg's then opens
// it by its name), so open alone stands in.
extern "C" int open(const char* name, int flags, ...) {
  // O_TMPFILE includes O_DIRECTORY: only the whole of it asks for one.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  return real(name, flags, mode);
}

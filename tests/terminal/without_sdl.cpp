// Preloaded into the program, makes it run as on a machine where SDL is not
// installed: loading it fails as it fails there, with the loader's own words.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (file != nullptr && std::strstr(file, "libSDL2") != nullptr) return real("libSDL2-not-installed.so.0", mode);
  return real(file, mode);
}

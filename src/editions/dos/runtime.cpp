// What the compiler's output needs besides the program, for a .COM with no
// C or C++ library: the memory helpers a compiler may call by itself, and
// the few hooks of the C++ ABI that virtual functions bring along. Nothing
// here allocates, and nothing can throw.
#include <cstddef>

extern "C" {

void* memset(void* to, int value, std::size_t size) {
  void* at = to;
  asm volatile("rep stosb" : "+D"(at), "+c"(size) : "a"(value) : "memory");
  return to;
}

void* memcpy(void* to, const void* from, std::size_t size) {
  void* at = to;
  asm volatile("rep movsb" : "+D"(at), "+S"(from), "+c"(size) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
  if (to <= from || static_cast<const char*>(from) + size <= to) return memcpy(to, from, size);
  // Overlapping with the source first: copy from the end, downwards.
  void* last = static_cast<char*>(to) + size - 1;
  const void* lastFrom = static_cast<const char*>(from) + size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(lastFrom), "+c"(size) : : "memory");
  return to;
}

int memcmp(const void* a, const void* b, std::size_t size) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < size; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

// A pure virtual function called during construction or destruction: a
// fault of the program, with no way to say so; end it.
[[noreturn]] void __cxa_pure_virtual() {
  asm volatile("int $0x21" : : "a"(0x4C01));
  __builtin_unreachable();
}

}  // extern "C"

// A virtual destructor's deleting form names operator delete, though the
// program never allocates.
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}

// The PC as a 16-bit real-mode program reaches it: I/O ports, the BIOS's
// data and the colour text screen's memory outside the program's segment,
// and the BIOS and DOS services by software interrupt. Each service
// declares what it clobbers, as each call's documentation gives it.
#pragma once

#include <cstdint>

namespace frostwhim::dos {

inline void Out8(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t In8(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
inline void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

// Memory outside the program's 64 KB, through FS: the program's own code
// keeps DS, ES and SS on its segment and never uses FS. The offset goes in
// as a full 32-bit register, whose upper half the address takes in too.
inline std::uint32_t Peek32(std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t value;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%k2), %0" : "=r"(value) : "r"(segment), "r"(std::uint32_t{offset}) : "memory");
  return value;
}

inline std::uint16_t Peek16(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %w0" : "=r"(value) : "r"(segment), "r"(std::uint32_t{offset}) : "memory");
  return value;
}

inline void Poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w1, %%fs\n\tmovw %w0, %%fs:(%k2)" : : "r"(value), "r"(segment), "r"(std::uint32_t{offset}) : "memory");
}

// Words into memory outside the program's 64 KB, one string move: ES is
// the program's own again afterwards, as the compiler's code expects.
inline void CopyWordsOut(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count) {
  std::uint32_t to = offset;
  std::uint32_t length = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
               : "+D"(to), "+S"(words), "+c"(length)
               : "r"(segment)
               : "memory");
}

// One word into `count` words of memory outside the program's 64 KB.
inline void FillWordsOut(std::uint16_t segment, std::uint16_t offset, std::uint16_t word, std::uint16_t count) {
  std::uint32_t to = offset;
  std::uint32_t length = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosw\n\tpopw %%es"
               : "+D"(to), "+c"(length)
               : "a"(word), "r"(segment)
               : "memory");
}

// The registers of a software interrupt, as the BIOS and DOS document them.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool carry = false;
};

// INT 10h (video), INT 16h (keyboard), INT 21h (DOS). Each may change AX to
// DX; the other registers are kept, as the services promise.
template <std::uint8_t kVector>
inline Registers Interrupt(Registers in) {
  std::uint8_t carry;
  asm volatile("int %[vector]\n\tsetc %[carry]"
               : "+a"(in.ax), "+b"(in.bx), "+c"(in.cx), "+d"(in.dx), [carry] "=qm"(carry)
               : [vector] "i"(kVector)
               : "memory", "cc");
  in.carry = carry != 0;
  return in;
}

// INT 16h AH=01h tells whether a key is waiting by the zero flag.
inline bool KeyWaiting() {
  std::uint8_t none;
  std::uint16_t ax = 0x0100;
  asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(none) : : "memory", "cc");
  return !none;
}

}  // namespace frostwhim::dos

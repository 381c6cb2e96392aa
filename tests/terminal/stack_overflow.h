// Too deep a call, as a crash by stack overflow needs: for the crash
// handler's test and for the faults preloaded into the program.
#pragma once

namespace frostwhim {

// Read at every level, so that the compiler can neither end the recursion
// nor turn it into a loop.
inline volatile bool gOverflowDeeper = true;

// Each call a page of stack, until there is none.
inline int OverflowTheStack(int depth = 0) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (gOverflowDeeper) return OverflowTheStack(depth + 1) + frame[0];
  return frame[0];
}

}  // namespace frostwhim

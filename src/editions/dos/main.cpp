// Frostwhim for DOS: FROSTWHI.COM, the text-mode Christmas greeting on the
// PC itself. The start-up (start.S) calls this with the stack and the data
// set up, and ends the program with what it gives.
#include "dos/dos_console.h"
#include "sequence/program.h"

extern "C" int FrostwhimMain() {
  frostwhim::dos::DosConsole console;
  return frostwhim::RunProgram(console);
}

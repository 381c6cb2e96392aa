// Compiled in a target that links one layer and nothing else, including one
// header of the program (tests/layout/CMakeLists.txt names both): it must
// compile exactly where the table of layers lets that layer use the
// header's.
#include FROSTWHIM_PROBE_HEADER

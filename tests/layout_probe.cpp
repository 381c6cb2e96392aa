// Compiled as part of the show, which may not use an edition: this include
// must not be found (the test that builds it expects the build to fail).
#include "terminal/terminal_console.h"

#include "terminal/tone_device.h"

#include <utility>

#include "sdl/sdl_driver.h"
#include "terminal/signals.h"

namespace frostwhim {

std::unique_ptr<ToneDriver> MakeTerminalToneDriver() {
  SdlThreadHooks hooks;
  // Every signal is taken on the program's thread: the opening thread keeps
  // them pending, and so do SDL's threads, started from it. Each thread that
  // runs SDL's code keeps a stack of its own for a crash.
  hooks.opening = [] {
    BlockCaughtSignals();
    KeepCrashStackForThisThread();
  };
  hooks.filling = [] { KeepCrashStackForThisThread(); };
  return MakeSdlDriver(std::move(hooks));
}

}  // namespace frostwhim

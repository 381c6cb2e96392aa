#include "windows/precise_wait.h"

#include <windows.h>
#include <mmsystem.h>

#include "base/staged_wait.h"

namespace frostwhim {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

std::int64_t CounterFrequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return frequency;
}

// One timer per thread (the show's and the sound device's). Where the
// high-resolution kind is missing, an ordinary one, with the system's tick
// asked down to 1 ms for as long as the program runs.
HANDLE ThreadTimer() {
  thread_local HANDLE timer = [] {
    HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
    if (made == nullptr) {
      static const bool finerTick = timeBeginPeriod(1) == TIMERR_NOERROR;
      (void)finerTick;
      made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return made;
  }();
  return timer;
}

// Under Wine a waitable timer fires on its server's tick, a millisecond
// late or more, while NtDelayExecution waits in the process itself to the
// microsecond. On Windows the latter rounds to the system's tick, so there
// the high-resolution timer stays: it is asked only where ntdll is Wine's.
using DelayExecution = LONG(WINAPI*)(BOOLEAN, const LARGE_INTEGER*);
DelayExecution WineDelay() {
  static const DelayExecution delay = []() -> DelayExecution {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return nullptr;
    return reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
  }();
  return delay;
}

void SleepOnTimer(std::int64_t ns) {
  // Relative due times are negative, in 100 ns units; rounded up so that
  // the timer never fires before the moment asked.
  LARGE_INTEGER due;
  due.QuadPart = -((ns + 99) / 100);
  if (due.QuadPart == 0) due.QuadPart = -1;
  if (const DelayExecution delay = WineDelay()) {
    delay(FALSE, &due);
    return;
  }
  HANDLE timer = ThreadTimer();
  if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer, INFINITE);
  } else {
    Sleep(static_cast<DWORD>((ns + 999'999) / 1'000'000));
  }
}

}  // namespace

std::int64_t MonotonicNowNs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const std::int64_t frequency = CounterFrequency();
  const std::int64_t ticks = now.QuadPart;
  // In two parts, so that the product cannot overflow after days of uptime.
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

void WaitUntilNs(std::int64_t deadlineNs) {
  // Every stage on the timer: a short one fires nearer its moment than a
  // long one, which the system rounds to its tick.
  for (;;) {
    const std::int64_t now = MonotonicNowNs();
    const WaitStep step = NextWaitStep(now, deadlineNs);
    if (step.stage == WaitStage::kDone) return;
    SleepOnTimer(step.untilNs - now);
  }
}

void SleepForNs(std::int64_t ns) {
  if (ns > 0) SleepOnTimer(ns);
}

}  // namespace frostwhim

// The simulator's clock: microseconds on the performance counter, the same
// clock a host can read with QueryPerformanceCounter. No state beyond the
// counter frequency, read once (the system fixes it at boot).
#pragma once

#include <windows.h>

#include <cstdint>

namespace drvxsim {

inline std::int64_t NowMicros() noexcept {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  // Split to avoid overflow of ticks * 1e6 on long uptimes.
  return (ticks / frequency) * 1000000 + (ticks % frequency) * 1000000 / frequency;
}

}  // namespace drvxsim

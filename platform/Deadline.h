// Deadline: a time limit on the system's millisecond tick counter that keeps
// its end across the turns of a wait loop. 32-bit tick arithmetic, so it is
// correct across the counter's wrap-around every 49.7 days.
//
// Meaning of the limits: a limit of 0 has expired from the start (a loop
// checks once and gives up); Deadline::Infinite() never expires and always
// has INFINITE remaining. Limits are below 2^31 ms (a signed difference
// tells before from after). No shared state: each waiting thread owns its
// own.
//
// The tick source: TickCount() is defined alone in TickCount.cpp, so that a
// test program can start the clock anywhere (just before the wrap-around,
// say) by defining plat::TickCount itself; the linker then leaves the
// library's definition out. Programs that define none get GetTickCount.
#pragma once

#include <windows.h>

#include <cstdint>

namespace plat {

// The system's millisecond tick count (see the tick source above).
std::uint32_t TickCount() noexcept;

class Deadline {
public:
  explicit Deadline(std::uint32_t limitMs) noexcept : end_(TickCount() + limitMs), infinite_(false) {}
  static Deadline Infinite() noexcept { return Deadline(); }

  // Milliseconds left, 0 once the end has been reached or passed (a signed
  // difference, so a loop ends as soon as the deadline is due).
  std::uint32_t RemainingMs() const noexcept {
    if (infinite_) return INFINITE;
    const std::int32_t left = static_cast<std::int32_t>(end_ - TickCount());
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
  }
  // The end has been reached: the whole limit has gone by.
  bool Expired() const noexcept { return RemainingMs() == 0; }
  // The end lies behind: more than the whole limit has gone by.
  bool Passed() const noexcept { return !infinite_ && static_cast<std::int32_t>(TickCount() - end_) > 0; }

private:
  Deadline() noexcept : end_(0), infinite_(true) {}
  std::uint32_t end_;
  bool infinite_;
};

}  // namespace plat

// CounterRate: the rate per second of one of the card's 24-bit counters,
// from the samples the poller takes. The counter may wrap (0xFFFFFF to 0) or
// be set back, so each step between two samples is read as the nearest
// change modulo 2^24 (-2^23 .. 2^23-1); the rate is the sum of the steps
// over the last second or so divided by the time they span.
//
// Plain state, no lock: the card worker's thread alone uses it.
#pragma once

#include <cstdint>
#include <deque>

namespace vornapanel {

class CounterRate {
public:
  // The window the rate is taken over.
  static constexpr std::uint32_t kWindowMs = 1000;

  // A sample of the counter (24 bits used) at tick `nowMs`.
  void Add(std::uint32_t nowMs, std::uint32_t value);
  // Forgets every sample (the card was closed, or a read failed).
  void Reset() { steps_.clear(); haveLast_ = false; }

  // A rate needs two samples at different times.
  bool Known() const { return !steps_.empty(); }
  double PerSecond() const;

private:
  struct Step {
    std::uint32_t atMs;     // tick of the later sample
    std::uint32_t spanMs;   // time since the sample before
    std::int32_t change;    // counts since the sample before
  };
  std::deque<Step> steps_;  // oldest first, within about kWindowMs
  bool haveLast_ = false;
  std::uint32_t lastMs_ = 0;
  std::uint32_t lastValue_ = 0;
};

}  // namespace vornapanel

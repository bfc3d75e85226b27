// Counter rates (see CounterRate.h).
#include "CounterRate.h"

namespace vornapanel {

namespace {

constexpr std::uint32_t kMask24 = 0xFFFFFFu;

// The change from `from` to `to` as the nearest signed step modulo 2^24.
std::int32_t Step24(std::uint32_t from, std::uint32_t to) {
  const std::uint32_t d = (to - from) & kMask24;
  return d >= 0x800000u ? static_cast<std::int32_t>(d) - 0x1000000 : static_cast<std::int32_t>(d);
}

}  // namespace

void CounterRate::Add(std::uint32_t nowMs, std::uint32_t value) {
  value &= kMask24;
  if (haveLast_ && nowMs != lastMs_) {
    steps_.push_back(Step{nowMs, nowMs - lastMs_, Step24(lastValue_, value)});
    // Keep the steps that end within the window, and always the newest.
    while (steps_.size() > 1 && nowMs - steps_.front().atMs >= kWindowMs) steps_.pop_front();
  }
  if (!haveLast_ || nowMs != lastMs_) {
    lastMs_ = nowMs;
    lastValue_ = value;
    haveLast_ = true;
  }
}

double CounterRate::PerSecond() const {
  std::int64_t counts = 0;
  std::uint64_t spanMs = 0;
  for (const Step& s : steps_) {
    counts += s.change;
    spanMs += s.spanMs;
  }
  return spanMs == 0 ? 0.0 : static_cast<double>(counts) * 1000.0 / static_cast<double>(spanMs);
}

}  // namespace vornapanel

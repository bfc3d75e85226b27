// WaitLimit: the deadline of a per-call wait limit of the card interface.
// TIFACE_GER::kWaitForever never runs out; 0 has run out from the start
// (the wait looks once); a finite limit longer than a deadline can hold is
// cut to the longest it can (about 24 days). No state, no threads.
#pragma once

#include <cstdint>

#include "iface/if_Ger.h"
#include "platform/Deadline.h"

inline plat::Deadline WaitLimitDeadline(std::uint32_t limitMs) noexcept {
  constexpr std::uint32_t kLongest = 0x7FFFFFFF;
  if (limitMs == TIFACE_GER::kWaitForever) return plat::Deadline::Infinite();
  return plat::Deadline(limitMs < kLongest ? limitMs : kLongest);
}

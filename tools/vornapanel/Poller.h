// Poller: what the panel reads of an open card, and how often. One Poll reads
// the inputs and the outputs word read back, the four channel words and the
// three status words, then the counters (and updates their rates). A group
// whose read fails keeps its message and is shown as unknown; the others are
// still read, so a data block that does not come never stops the lamps.
//
// Plain state, no lock: the card worker's thread alone uses it.
#pragma once

#include <cstdint>

#include "CardIo.h"
#include "CardValues.h"
#include "CounterRate.h"

namespace vornapanel {

// How often the panel polls an open card: 10 times a second.
constexpr std::uint32_t kPollPeriodMs = 100;
// The longest a poll waits for the data block or the counter block, so that
// one poll stays within its period.
constexpr std::uint32_t kBlockLimitMs = 40;

class Poller {
public:
  // One poll at tick nowMs into `values`.
  void Poll(CardIo& card, std::uint32_t nowMs, CardValues& values);
  // Reads the digital I/O alone (after an output was switched).
  static void PollIo(CardIo& card, CardValues& values);
  // Forgets the counters' history (a card was opened or closed).
  void Reset();

private:
  CounterRate rates_[3];
};

}  // namespace vornapanel

// Poller: what the panel reads of an open card, and how often. Every Poll
// reads the inputs and the outputs word read back; every kBlockPeriodMs it
// also reads the four channel words and the three status words, then the
// counters (and updates their rates). Each block read hands the block back
// to the card, which then fills it anew: reading them as often as the lamps
// would keep the card (and a simulated one, the processor) busy for nothing.
// A group whose read fails keeps its message and is shown as unknown; the
// others are still read, so a data block that does not come never stops the
// lamps. A
// block that is late (its wait ran out) keeps the values last read until it
// has been late kLateBeforeShown reads in a row: one slow hand-over on a busy
// machine is not a fault worth showing.
//
// Plain state, no lock: the card worker's thread alone uses it.
#pragma once

#include <cstdint>

#include "CardIo.h"
#include "CardValues.h"
#include "CounterRate.h"

namespace vornapanel {

// How often the panel polls an open card: 12.5 times a second, so that the
// lamps follow the inputs at least 10 times a second even when a poll is late.
constexpr std::uint32_t kPollPeriodMs = 80;
// How often the data block and the counters are read: 4 times a second.
constexpr std::uint32_t kBlockPeriodMs = 250;
// The longest a poll waits for the data block or the counter block, so that
// one poll stays within its period.
constexpr std::uint32_t kBlockLimitMs = 30;
// Block reads in a row a block may be late before it is shown as failed.
constexpr int kLateBeforeShown = 5;

class Poller {
public:
  // One poll at tick nowMs into `values` (the blocks too when they are due:
  // at the first poll, then kBlockPeriodMs after the last block read).
  void Poll(CardIo& card, std::uint32_t nowMs, CardValues& values);
  // Reads the digital I/O alone (after an output was switched).
  static void PollIo(CardIo& card, CardValues& values);
  // Forgets the counters' history (a card was opened or closed).
  void Reset();

private:
  CounterRate rates_[3];
  int blockLate_ = 0;             // data block: reads in a row whose wait ran out
  int countersLate_ = 0;          // counter block: the same
  bool blocksRead_ = false;       // the blocks have been read since the last Reset
  std::uint32_t blocksAtMs_ = 0;  // when they were last read
};

}  // namespace vornapanel

// Polling an open card (see Poller.h).
#include "Poller.h"

#include <algorithm>

#include "iface/if_Ger.h"
#include "platform/Exceptions.h"

namespace vornapanel {

namespace {

// A failed block read: a late block (its wait ran out) counts one more late
// poll and is shown once it has been late too often; any other failure is
// shown at once. The values last read stay as they are.
void BlockFailed(const plat::Exception& e, bool timedOut, int& late, bool& valid, std::string& error) {
  late = timedOut ? late + 1 : kLateBeforeShown;
  if (late < kLateBeforeShown) return;
  valid = false;
  error = e.Message();
}

}  // namespace

void Poller::PollIo(CardIo& card, CardValues& values) {
  try {
    values.inputs = card.ReadInputs();
    values.outputs = card.ReadOutputs();
    values.ioValid = true;
    values.ioError.clear();
  } catch (const plat::Exception& e) {
    values.ioValid = false;
    values.ioError = e.Message();
  }
}

void Poller::Poll(CardIo& card, std::uint32_t nowMs, CardValues& values) {
  PollIo(card, values);
  if (blocksRead_ && nowMs - blocksAtMs_ < kBlockPeriodMs) return;
  blocksRead_ = true;
  blocksAtMs_ = nowMs;

  try {
    std::uint16_t channels[4];
    std::uint16_t status[3];
    for (int ch = 0; ch < 4; ++ch) channels[ch] = card.ReadChannel(ch, kBlockLimitMs);
    card.ReadStatus(status, kBlockLimitMs);
    std::copy(channels, channels + 4, values.channels);
    std::copy(status, status + 3, values.status);
    values.blockValid = true;
    values.blockError.clear();
    blockLate_ = 0;
  } catch (const ETimeoutIFACE& e) {
    BlockFailed(e, true, blockLate_, values.blockValid, values.blockError);
  } catch (const plat::Exception& e) {
    BlockFailed(e, false, blockLate_, values.blockValid, values.blockError);
  }

  try {
    std::uint32_t counters[3];
    card.ReadCounters(counters, kBlockLimitMs);
    std::copy(counters, counters + 3, values.counters);
    values.countersValid = true;
    values.countersError.clear();
    countersLate_ = 0;
    for (int i = 0; i < 3; ++i) {
      rates_[i].Add(nowMs, values.counters[i]);
      values.rateKnown[i] = rates_[i].Known();
      values.ratePerSecond[i] = rates_[i].PerSecond();
    }
  } catch (const ETimeoutIFACE& e) {
    BlockFailed(e, true, countersLate_, values.countersValid, values.countersError);
  } catch (const plat::Exception& e) {
    BlockFailed(e, false, countersLate_, values.countersValid, values.countersError);
  }
  if (!values.countersValid) {
    // A rate across the gap would be a guess: it starts again with the next reading.
    for (CounterRate& r : rates_) r.Reset();
    for (int i = 0; i < 3; ++i) values.rateKnown[i] = false;
  }
}

void Poller::Reset() {
  for (CounterRate& r : rates_) r.Reset();
  blockLate_ = 0;
  countersLate_ = 0;
  blocksRead_ = false;
}

}  // namespace vornapanel

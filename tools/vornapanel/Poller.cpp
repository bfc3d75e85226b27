// Polling an open card (see Poller.h).
#include "Poller.h"

#include "platform/Exceptions.h"

namespace vornapanel {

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

  try {
    for (int ch = 0; ch < 4; ++ch) values.channels[ch] = card.ReadChannel(ch, kBlockLimitMs);
    card.ReadStatus(values.status, kBlockLimitMs);
    values.blockValid = true;
    values.blockError.clear();
  } catch (const plat::Exception& e) {
    values.blockValid = false;
    values.blockError = e.Message();
  }

  try {
    card.ReadCounters(values.counters, kBlockLimitMs);
    values.countersValid = true;
    values.countersError.clear();
    for (int i = 0; i < 3; ++i) {
      rates_[i].Add(nowMs, values.counters[i]);
      values.rateKnown[i] = rates_[i].Known();
      values.ratePerSecond[i] = rates_[i].PerSecond();
    }
  } catch (const plat::Exception& e) {
    values.countersValid = false;
    values.countersError = e.Message();
    // A gap in the samples would make a rate of two far-apart readings.
    Reset();
    for (int i = 0; i < 3; ++i) values.rateKnown[i] = false;
  }
}

void Poller::Reset() {
  for (CounterRate& r : rates_) r.Reset();
}

}  // namespace vornapanel

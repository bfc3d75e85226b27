// Digital I/O and the data blocks: the inputs and outputs words, the channel
// and status words behind the data-block semaphore (cell 4), and the counter
// block behind its own semaphore (cell 3072).
//
// Threads: caller threads only, no lock. The waits with a limit of their own
// store nothing; the old forms store their 500 ms into FTimeout first, as
// they always have. The outputs word is read, changed
// and written back with nothing to exclude another host thread, and two
// callers can both see a semaphore set: callers that use these operations
// from several threads serialise them.
#include <cstdio>
#include <string>

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"
#include "iface/WaitLimit.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

constexpr std::uint32_t kDataBlockTimeout = 500;

std::string HexTrace(const char* prefix, std::uint16_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%X", prefix, static_cast<unsigned>(value));
  return text;
}

}  // namespace

const char* const TIFACE_PCIT::kBlockTimeoutText = "DPRAM Read Timeout !!";

void TIFACE_PCIT::WaitForSemaphore(std::uint8_t (TIFACE_PCIT::*readCell)(std::int32_t), std::int32_t cell,
                                   std::uint32_t limitMs) {
  // Tick arithmetic that holds across the counter's wrap-around; the wait
  // ends at the first check once more than the limit has gone by. A
  // shutdown ends it at the next check.
  const plat::Deadline deadline = WaitLimitDeadline(limitMs);
  CheckNotShutDown();
  while ((this->*readCell)(cell) != DPR_SEM_SET) {
    Sleep(PollIntervalMs());
    CheckNotShutDown();
    if (deadline.Passed()) throw ETimeoutIFACE(kBlockTimeoutText);
  }
}

std::int32_t TIFACE_PCIT::ReadChannel(std::int32_t Channel) {
  if (Channel < 0 || Channel >= DPR_CHANNEL_COUNT) return 0;  // no wait: nothing stored
  FTimeout = kDataBlockTimeout;  // kept for later operations
  return ReadChannel(Channel, kDataBlockTimeout);
}

std::int32_t TIFACE_PCIT::ReadChannel(std::int32_t Channel, std::uint32_t TimeoutMs) {
  if (Channel < 0 || Channel >= DPR_CHANNEL_COUNT) return 0;
  WaitForSemaphore(&TIFACE_PCIT::ReadDpram, DPR_DATA_SEM, TimeoutMs);
  const std::uint16_t value = ReadDpramWord(DPR_CHANNELS + 2 * Channel);
  WriteDpram(DPR_DATA_SEM, DPR_SEM_FREE);  // hands the block back to the card
  return value;
}

std::uint16_t TIFACE_PCIT::ReadDigitalInputs() {
  const std::uint16_t value = ReadDpramWord(DPR_DIGIN);
  DoTrace(0, HexTrace("DPRAM digin ", value));
  return value;
}

void TIFACE_PCIT::WriteDigitalOutputs(std::uint16_t Value) {
  WriteDpramWord(DPR_DIGOUT, Value);
  DoTrace(1, HexTrace("DPRAM digout ", Value));
}

void TIFACE_PCIT::ReadCounters(std::int32_t& Counter1, std::int32_t& Counter2, std::int32_t& Counter3) {
  FTimeout = kDataBlockTimeout;  // kept for later operations
  ReadCounters(Counter1, Counter2, Counter3, kDataBlockTimeout);
}

void TIFACE_PCIT::ReadCounters(std::int32_t& Counter1, std::int32_t& Counter2, std::int32_t& Counter3,
                               std::uint32_t TimeoutMs) {
  Counter1 = 0;
  Counter2 = 0;
  Counter3 = 0;
  // A 24-bit value: its word (high cell read first), then its top byte.
  const auto readValue = [this](std::int32_t first) {
    const std::uint8_t high = ReadCounterCell(first + 1);
    const std::uint8_t low = ReadCounterCell(first);
    const std::uint8_t top = ReadCounterCell(first + 2);
    return static_cast<std::int32_t>(top) * 65536 + high * 256 + low;
  };
  try {
    WaitForSemaphore(&TIFACE_PCIT::ReadCounterCell, DPR_COUNTER_SEM, TimeoutMs);
    Counter1 = readValue(DPR_COUNTERS);
    Counter2 = readValue(DPR_COUNTERS + 3);
    Counter3 = readValue(DPR_COUNTERS + 6);
  } catch (...) {
    // The semaphore is handed back on every way out; the first failure is
    // the one the caller gets, not a failing clean-up.
    try {
      WriteCounterCell(DPR_COUNTER_SEM, DPR_SEM_FREE);
    } catch (...) {
    }
    throw;
  }
  WriteCounterCell(DPR_COUNTER_SEM, DPR_SEM_FREE);
}

void TIFACE_PCIT::ReadStatusWords(std::uint16_t& Status1, std::uint16_t& Status2, std::uint16_t& Status3) {
  FTimeout = kDataBlockTimeout;  // kept for later operations
  ReadStatusWords(Status1, Status2, Status3, kDataBlockTimeout);
}

void TIFACE_PCIT::ReadStatusWords(std::uint16_t& Status1, std::uint16_t& Status2, std::uint16_t& Status3,
                                  std::uint32_t TimeoutMs) {
  WaitForSemaphore(&TIFACE_PCIT::ReadDpram, DPR_DATA_SEM, TimeoutMs);
  Status1 = ReadDpramWord(DPR_STATUS);
  Status2 = ReadDpramWord(DPR_STATUS + 2);
  Status3 = ReadDpramWord(DPR_STATUS + 4);
  WriteDpram(DPR_DATA_SEM, DPR_SEM_FREE);
}

void TIFACE_PCIT::SetDigitalOutput(std::int32_t Bit, std::uint8_t Value) {
  const std::uint16_t old = ReadDpramWord(DPR_DIGOUT);
  const unsigned n = static_cast<unsigned>(Bit) & 31u;
  // 16-bit arithmetic: bits shifted past bit 15 are lost, so bits 16..31
  // leave the word as it was.
  const auto changed = static_cast<std::uint16_t>((old & ~(1u << n)) | (static_cast<unsigned>(Value) << n));
  WriteDpramWord(DPR_DIGOUT, changed);
  DoTrace(1, HexTrace("DPRAM digout ", changed));
}

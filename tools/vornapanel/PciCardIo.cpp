// The poller's card calls on the card interface object (see PciCardIo.h).
#include "PciCardIo.h"

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

namespace vornapanel {

// Passes each of the poller's reads straight to the card object and catches nothing, so an
// exception raised there reaches the caller.
std::uint16_t PciCardIo::ReadInputs() { return card_.ReadDigitalInputs(); }

std::uint16_t PciCardIo::ReadOutputs() { return card_.ReadDpramWord(dpram::DPR_DIGOUT); }

std::uint16_t PciCardIo::ReadChannel(int channel, std::uint32_t limitMs) {
  return static_cast<std::uint16_t>(card_.ReadChannel(channel, limitMs));
}

void PciCardIo::ReadStatus(std::uint16_t (&status)[3], std::uint32_t limitMs) {
  card_.ReadStatusWords(status[0], status[1], status[2], limitMs);
}

void PciCardIo::ReadCounters(std::uint32_t (&counters)[3], std::uint32_t limitMs) {
  // The call fills signed locals, so counters stays untouched if it raises; the cast keeps the
  // bits, so -1 becomes 4294967295.
  std::int32_t c[3] = {};
  card_.ReadCounters(c[0], c[1], c[2], limitMs);
  for (int i = 0; i < 3; ++i) counters[i] = static_cast<std::uint32_t>(c[i]);
}

}  // namespace vornapanel

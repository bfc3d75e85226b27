// Exports: digital inputs and outputs, the data block (channels, status
// words) and the counters. The card object leaves their serialisation to its
// callers; the session's I/O lock serves them one at a time per handle.
#include <mutex>
#include <string>

#include "capi/Guard.h"
#include "capi/HandleCall.h"
#include "capi/vornapci.h"
#include "iface/DpramMap.h"

static_assert(VPCI_CHANNEL_COUNT == dpram::DPR_CHANNEL_COUNT, "vornapci.h and the data block disagree");

using namespace capi;

namespace {

// How long the data-block and counter reads wait for the card to fill the block.
constexpr std::uint32_t kBlockWaitMs = 500;

// Runs `operation` on the card under the session's I/O lock, unless the
// handle began closing while the call waited for its turn.
template <class Operation>
int WithCard(vpci_handle handle, const char* function, Operation operation) {
  const HandleCall call(handle, CallKind::kOperation, function);
  if (call.Refusal() != VPCI_OK) return call.Refusal();
  const std::lock_guard<std::mutex> serving(call.Session().IoLock());
  call.Session().CheckNotClosing();
  operation(call.Session().Card());
  return VPCI_OK;
}

int NullOut(const char* function) { return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": an out-pointer is NULL"); }

}  // namespace

extern "C" {

int VPCI_CALL vpci_read_digital_inputs(vpci_handle handle, uint16_t* value) {
  return Guarded([&]() -> int {
    if (value == nullptr) return NullOut("vpci_read_digital_inputs");
    return WithCard(handle, "vpci_read_digital_inputs", [&](TIFACE_PCIT& card) { *value = card.ReadDigitalInputs(); });
  });
}

int VPCI_CALL vpci_write_digital_outputs(vpci_handle handle, uint16_t value) {
  return Guarded([&]() -> int {
    return WithCard(handle, "vpci_write_digital_outputs", [&](TIFACE_PCIT& card) { card.WriteDigitalOutputs(value); });
  });
}

int VPCI_CALL vpci_set_digital_output(vpci_handle handle, uint32_t bit, uint32_t value) {
  return Guarded([&]() -> int {
    if (bit > 15 || value > 1) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_digital_output: bit " + std::to_string(bit) + ", value " +
                                           std::to_string(value) + ": the bit must be 0 to 15, the value 0 or 1");
    }
    return WithCard(handle, "vpci_set_digital_output", [&](TIFACE_PCIT& card) {
      card.SetDigitalOutput(static_cast<std::int32_t>(bit), static_cast<std::uint8_t>(value));
    });
  });
}

int VPCI_CALL vpci_read_channel(vpci_handle handle, uint32_t channel, uint16_t* value) {
  return Guarded([&]() -> int {
    if (value == nullptr) return NullOut("vpci_read_channel");
    if (channel >= VPCI_CHANNEL_COUNT) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_read_channel: channel " + std::to_string(channel) +
                                           " does not exist (0 to " + std::to_string(VPCI_CHANNEL_COUNT - 1) + ")");
    }
    return WithCard(handle, "vpci_read_channel", [&](TIFACE_PCIT& card) {
      *value = static_cast<std::uint16_t>(card.ReadChannel(static_cast<std::int32_t>(channel), kBlockWaitMs));
    });
  });
}

int VPCI_CALL vpci_read_status_words(vpci_handle handle, uint16_t* status1, uint16_t* status2, uint16_t* status3) {
  return Guarded([&]() -> int {
    if (status1 == nullptr || status2 == nullptr || status3 == nullptr) return NullOut("vpci_read_status_words");
    return WithCard(handle, "vpci_read_status_words",
                    [&](TIFACE_PCIT& card) { card.ReadStatusWords(*status1, *status2, *status3, kBlockWaitMs); });
  });
}

int VPCI_CALL vpci_read_counters(vpci_handle handle, uint32_t* counter1, uint32_t* counter2, uint32_t* counter3) {
  return Guarded([&]() -> int {
    if (counter1 == nullptr || counter2 == nullptr || counter3 == nullptr) return NullOut("vpci_read_counters");
    return WithCard(handle, "vpci_read_counters", [&](TIFACE_PCIT& card) {
      std::int32_t c1 = 0, c2 = 0, c3 = 0;
      card.ReadCounters(c1, c2, c3, kBlockWaitMs);
      *counter1 = static_cast<std::uint32_t>(c1);
      *counter2 = static_cast<std::uint32_t>(c2);
      *counter3 = static_cast<std::uint32_t>(c3);
    });
  });
}

}  // extern "C"

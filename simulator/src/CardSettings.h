// CardSettings: what a test or demo has chosen for one emulated card (faults,
// delays, values it publishes), and CardDefaults, the same choices taken from
// the environment for every card.
//
// Threads: written by control-API callers, read by the card's firmware
// thread. Each number is an atomic read or written on its own; the version
// line, a string, is guarded by versionLock_.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CardMap.h"

namespace drvxsim {

enum class BlockMode : int { Live = 0, Frozen = 1, Timeout = 2 };

// Defaults for every card, read from the environment (see README).
struct CardDefaults {
  bool irqOffered = true;
  bool isrEnableFails = false;
  bool halted = false;
  bool silent = false;
  bool commandMailboxStuck = false;
  int replyDelayMs = 0;
  int interruptDelayUs = 0;
  std::size_t dpramLength = kDpramWindowSize;  // bytes of the DPRAM window the host maps
  std::optional<std::string> versionLine;  // none: the device's own identity

  // Bad values keep their default and add a line to `problems`.
  static CardDefaults FromEnvironment(std::vector<std::string>& problems);
};

class CardSettings {
public:
  explicit CardSettings(const CardDefaults& defaults) { Apply(defaults); }

  // Back to `defaults`, values to their power-on contents.
  void Apply(const CardDefaults& defaults);

  std::atomic<bool> irqOffered{true};
  std::atomic<bool> isrEnableFails{false};
  std::atomic<bool> halted{false};
  std::atomic<bool> silent{false};
  std::atomic<bool> commandMailboxStuck{false};
  std::atomic<int> replyDelayMs{0};
  std::atomic<int> interruptDelayUs{0};

  std::atomic<bool> digInLoopback{true};
  std::atomic<std::uint16_t> digInValue{0};
  std::atomic<std::uint16_t> channels[kChannelCount];
  std::atomic<std::uint16_t> status[kStatusCount];
  std::atomic<std::uint32_t> counters[kCounterCount];  // 24 bits used
  std::atomic<BlockMode> dataMode{BlockMode::Live};
  std::atomic<BlockMode> counterMode{BlockMode::Live};

  // The line set in place of the device's identity, if any.
  std::optional<std::string> VersionLine() const;
  void SetVersionLine(std::optional<std::string> line);

private:
  mutable std::mutex versionLock_;
  std::optional<std::string> versionLine_;  // guarded by versionLock_
};

}  // namespace drvxsim

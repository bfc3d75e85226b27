// SessionCard: the card object as a C session uses it. Two things beyond
// TIFACE_PCIT:
// - the greeting waits for the card's version line and passes over lines a
//   previous session left queued in the card (they are traced, then
//   dropped), within a limit of the session's choosing;
// - the reader thread's priority is set with the system's verdict.
//
// Threads: Open runs on the session's owner thread; SetReaderPriority on any
// caller thread (the thread handle does not change after Open). greeting_
// is touched by Open's thread alone.
#pragma once

#include <cstdint>
#include <string>

#include "iface/If_PCIt.h"

namespace capi {

class SessionCard final : public TIFACE_PCIT {
public:
  explicit SessionCard(std::uint32_t greetingMs) : greetingMs_(greetingMs) {}

  void Open(std::int32_t Port, std::uint16_t DeviceNumber) override;
  using TIFACE_PCIT::ReadLine;
  // During Open: the greeting's read (see above). Otherwise TIFACE_PCIT's.
  void ReadLine(std::string& S) override;

  // Sets the reader thread's priority; false (with GetLastError set) when
  // the system refuses it.
  bool SetReaderPriority(std::int32_t priority);

private:
  const std::uint32_t greetingMs_;
  bool greeting_ = false;
};

}  // namespace capi

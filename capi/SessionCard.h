// SessionCard: the card object as a C session uses it: TIFACE_PCIT, with
// the reader thread's priority set with the system's verdict (the card
// object's own SetPriority does not say whether the system took it).
//
// Threads: SetReaderPriority runs on any caller thread; the thread handle it
// uses is written by Open before any caller can reach the object and does
// not change afterwards.
#pragma once

#include <cstdint>

#include "iface/If_PCIt.h"

namespace capi {

class SessionCard final : public TIFACE_PCIT {
public:
  // Sets the reader thread's priority; false (with GetLastError set) when
  // the system refuses it.
  bool SetReaderPriority(std::int32_t priority);
};

}  // namespace capi

// WakeFloor: the two-wake-up floor, sampled one round trip at a time so that
// a measurement can take one floor sample beside each of its own samples and
// both see the same load. A partner thread of its own answers each ping
// through a pair of auto-reset events.
//
// Threads: the owner's (construction, SampleUs, destruction) and the partner
// (started by the constructor, ended and joined by the destructor). They
// share only the events and the stop flag (an atomic).
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/Event.h"
#include "platform/Handle.h"

namespace vornabench {

class WakeFloor {
public:
  WakeFloor();  // throws plat::Exception when the partner cannot start
  ~WakeFloor();
  WakeFloor(const WakeFloor&) = delete;
  WakeFloor& operator=(const WakeFloor&) = delete;

  // One round trip (two wake-ups) in microseconds on the simulator's clock.
  double SampleUs();

private:
  static DWORD WINAPI PartnerEntry(LPVOID self);

  plat::TEvent ping_;
  plat::TEvent pong_;
  std::atomic<bool> stop_{false};
  plat::UniqueHandle partner_;
};

}  // namespace vornabench

// The two-wake-up floor (see WakeFloor.h).
#include "WakeFloor.h"

#include "SimulatedMachine.h"

namespace vornabench {

namespace {

constexpr DWORD kJoinMs = 5000;  // bound on the partner's exit

}  // namespace

WakeFloor::WakeFloor() {
  // The partner may run at once; partner_ is declared last, so the events and stop_ it uses
  // already exist.
  partner_.reset(CreateThread(nullptr, 0, &WakeFloor::PartnerEntry, this, 0, nullptr));
  if (!partner_) throw plat::Exception("cannot start the floor's partner thread");
}

WakeFloor::~WakeFloor() {
  // Set before the ping, because the partner looks at stop_ only after a ping has woken it.
  stop_ = true;
  ping_.SetEvent();
  WaitForSingleObject(partner_.get(), kJoinMs);
}

DWORD WINAPI WakeFloor::PartnerEntry(LPVOID self) {
  auto* floor = static_cast<WakeFloor*>(self);
  for (;;) {
    floor->ping_.WaitFor(INFINITE);
    if (floor->stop_) return 0;
    floor->pong_.SetEvent();
  }
}

double WakeFloor::SampleUs() {
  const std::int64_t start = NowMicros();
  ping_.SetEvent();
  // The partner sets pong_ only after ping_ has woken it, so the time spans both wake-ups.
  pong_.WaitFor(INFINITE);
  return static_cast<double>(NowMicros() - start);
}

}  // namespace vornabench

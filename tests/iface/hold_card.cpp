// Test helper program: opens a card in a process of its own and holds it
// until told to let go, so that tests can meet a card held elsewhere.
// Usage: iface_hold_card <card> <ready event> <release event>
// Sets the ready event once the card is open (exit code 1 if Open failed),
// then waits at most 60 s for the release event and frees the card.
#include <windows.h>

#include <cstdlib>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Handle.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const drvx::DriverXModule toolkit;
  const plat::UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
  const plat::UniqueHandle release(OpenEventA(SYNCHRONIZE, FALSE, argv[3]));
  if (!ready || !release) return 3;
  TIFACE_PCIT card;
  try {
    card.Open(0, static_cast<std::uint16_t>(std::atoi(argv[1])));
  } catch (const plat::Exception&) {
    return 1;
  }
  SetEvent(ready.get());
  WaitForSingleObject(release.get(), 60000);
  return 0;
}

// A second process for the process tests: opens a card and holds it.
//
//   rel_card_holder <card> hold <ready-event> <release-event>
//     opens the card, sets the ready event, waits (at most 60 s) for the
//     release event, then destroys the object; exit code 0, or 2 when Open
//     failed.
//   rel_card_holder <card> try
//     tries to open the card once; exit code 0 when it opened, 3 when it was
//     refused as busy, 2 for any other failure.
//
// Single-threaded apart from the card object's own reader thread.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Handle.h"

namespace {

const char kBusy[] = "Failed to create mutex for Vorna-PCI !! (used by other application)";

int Hold(std::uint16_t card, const char* readyName, const char* releaseName) {
  plat::UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName));
  plat::UniqueHandle release(OpenEventA(SYNCHRONIZE, FALSE, releaseName));
  if (!ready || !release) return 4;
  auto iface = std::make_unique<TIFACE_PCIT>();
  try {
    iface->Open(0, card);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "holder: Open failed: %s\n", e.what());
    return 2;
  }
  SetEvent(ready.get());
  WaitForSingleObject(release.get(), 60000);
  iface.reset();
  return 0;
}

int Try(std::uint16_t card) {
  TIFACE_PCIT iface;
  try {
    iface.Open(0, card);
  } catch (const EInitIFACE& e) {
    return std::strcmp(e.what(), kBusy) == 0 ? 3 : 2;
  } catch (const std::exception&) {
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rel_card_holder <card> hold <ready-event> <release-event> | <card> try\n");
    return 1;
  }
  drvx::DriverXModule toolkit;
  const auto card = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const std::string mode = argv[2];
  if (mode == "hold" && argc == 5) return Hold(card, argv[3], argv[4]);
  if (mode == "try") return Try(card);
  std::fprintf(stderr, "rel_card_holder: unknown mode %s\n", argv[2]);
  return 1;
}

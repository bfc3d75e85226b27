// Finding the cards for --list (see CardList.h).
#include "CardList.h"

#include <windows.h>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Handle.h"

namespace vornaterm {

namespace {

bool HeldByAnother(const std::string& name) {
  const plat::UniqueHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  if (!mutex) return false;  // no such mutex: nobody has the card open
  const DWORD taken = WaitForSingleObject(mutex.get(), 0);
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
    ReleaseMutex(mutex.get());
    return false;
  }
  return true;
}

}  // namespace

std::vector<CardEntry> FindCards(std::uint16_t last) {
  TIFACE_PCIT().SetupDriver(false);  // only checks that the driver is configured
  std::vector<CardEntry> cards;
  for (std::uint32_t n = 0; n <= last; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    const std::string name = TIFACE_PCIT::DeviceName(number);
    if (drvx::HwStartDevice(name.c_str()) == 0) continue;
    cards.push_back(CardEntry{number, HeldByAnother(name)});
  }
  return cards;
}

std::vector<std::string> FormatCards(const std::vector<CardEntry>& cards, std::uint16_t last) {
  std::vector<std::string> lines;
  for (const CardEntry& card : cards) {
    lines.push_back("card " + std::to_string(card.number) + ": " + (card.held ? "held by another program" : "free"));
  }
  if (lines.empty()) lines.push_back("no card found (looked at cards 0 to " + std::to_string(last) + ")");
  return lines;
}

}  // namespace vornaterm

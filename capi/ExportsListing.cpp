// Exports: the list of cards, free, held by another program or open here,
// found without claiming any. Any thread; touches no session.
#include <string>

#include "capi/Guard.h"
#include "capi/HandleTable.h"
#include "capi/Toolkit.h"
#include "capi/vornapci.h"
#include "iface/If_PCIt.h"

using namespace capi;

extern "C" {

int VPCI_CALL vpci_list_cards(uint32_t last_card, uint32_t* cards, uint32_t* states, uint32_t capacity,
                              uint32_t* found) {
  return Guarded([&]() -> int {
    if (found == nullptr) return Fail(VPCI_ERROR_ARGUMENT, "vpci_list_cards: found is NULL");
    *found = 0;
    if (capacity > 0 && (cards == nullptr || states == nullptr)) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_list_cards: cards or states is NULL while capacity is " +
                                           std::to_string(capacity));
    }
    if (last_card > VPCI_CARD_MAX) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_list_cards: last card " + std::to_string(last_card) + " is above " +
                                           std::to_string(VPCI_CARD_MAX));
    }
    if (!ToolkitLoaded()) return Fail(VPCI_ERROR_NO_TOOLKIT, kNoToolkitText);
    TIFACE_PCIT().SetupDriver(false);  // only checks that the driver is configured
    uint32_t count = 0;
    for (uint32_t n = 0; n <= last_card; ++n) {
      const auto number = static_cast<std::uint16_t>(n);
      uint32_t state = VPCI_CARD_OPEN_HERE;
      // A card this process holds is told by the table: the claim belongs to
      // the session's own thread, which another thread's look takes for
      // another program's.
      if (!HandleTable::Instance().CardOpen(number)) {
        const TCardPresence presence = TIFACE_PCIT::ProbeCard(number);
        if (presence == TCardPresence::Absent) continue;
        state = presence == TCardPresence::Held ? VPCI_CARD_HELD : VPCI_CARD_FREE;
      }
      if (count < capacity) {
        cards[count] = n;
        states[count] = state;
      }
      ++count;
    }
    *found = count;
    if (count > capacity) {
      return Fail(VPCI_ERROR_BUFFER_TOO_SMALL, "vpci_list_cards: " + std::to_string(count) +
                                                   " cards found, room for " + std::to_string(capacity) +
                                                   "; the first ones are listed");
    }
    return VPCI_OK;
  });
}

}  // extern "C"

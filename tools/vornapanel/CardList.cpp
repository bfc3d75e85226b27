// Finding the cards the panel offers (see CardList.h).
#include "CardList.h"

#include "iface/If_PCIt.h"

namespace vornapanel {

std::vector<CardEntry> FindCards(int openHere) {
  std::vector<CardEntry> cards;
  for (std::uint32_t n = 0; n <= kLastListedCard; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    // Compared as int, so that the -1 that CardWorker::List passes when no card is open matches no
    // number.
    if (static_cast<int>(n) == openHere) {
      cards.push_back(CardEntry{number, CardState::kOpenHere});
      continue;
    }
    switch (TIFACE_PCIT::ProbeCard(number)) {
      case TCardPresence::Absent: break;
      case TCardPresence::Free: cards.push_back(CardEntry{number, CardState::kFree}); break;
      case TCardPresence::Held: cards.push_back(CardEntry{number, CardState::kHeld}); break;
    }
  }
  // The loop ends at kLastListedCard, so an open card 300 would be missed; added last, it keeps
  // the list in ascending order.
  if (openHere > kLastListedCard) cards.push_back(CardEntry{static_cast<std::uint16_t>(openHere), CardState::kOpenHere});
  return cards;
}

}  // namespace vornapanel

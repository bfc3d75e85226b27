// CardList: the cards --list finds, each looked at with the interface's
// TIFACE_PCIT::ProbeCard (present when the toolkit starts its device, held
// when its mutex cannot be taken for a moment), so nothing is left claimed.
// No card is opened and nothing is sent to a card.
// Runs on the main thread; the toolkit must be bound (DriverXModule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornaterm {

// --list looks at the cards 0 to kListLastCard.
constexpr std::uint16_t kListLastCard = 255;

struct CardEntry {
  std::uint16_t number = 0;
  bool held = false;  // another program (or thread) holds its mutex
};

// The present cards among 0..last, in order. Raises the interface's
// EInitIFACE when the driver is not configured.
std::vector<CardEntry> FindCards(std::uint16_t last);

// One line a card ("card 0: free", "card 42: held by another program"), or
// the one line that says none was found among 0..last.
std::vector<std::string> FormatCards(const std::vector<CardEntry>& cards, std::uint16_t last);

}  // namespace vornaterm

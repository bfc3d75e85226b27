// The cards the panel offers: each card the driver starts, and whether it is
// free, held by another program or open in this panel. Found without
// claiming anything (the interface's ProbeCard).
// Runs on the card worker's thread; the result is plain data.
#pragma once

#include <cstdint>
#include <vector>

namespace vornapanel {

// The chooser looks at the cards 0 to kLastListedCard, as vornaterm --list
// does; a higher card number is opened with --card N.
constexpr std::uint16_t kLastListedCard = 255;

enum class CardState { kFree, kHeld, kOpenHere };

struct CardEntry {
  std::uint16_t number = 0;
  CardState state = CardState::kFree;
  bool operator==(const CardEntry& o) const { return number == o.number && state == o.state; }
};

// The present cards among 0..kLastListedCard (and `openHere`, the card this
// panel holds, when there is one: the probe counts the caller's own card as
// free), in order. Needs the toolkit bound.
std::vector<CardEntry> FindCards(int openHere);

}  // namespace vornapanel

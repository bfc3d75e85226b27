// Finding the cards for --list (see CardList.h).
#include "CardList.h"

#include "iface/If_PCIt.h"

namespace vornaterm {

// Looks at the cards one by one in rising order, so the list comes out sorted by number. A held
// card is listed too.
std::vector<CardEntry> FindCards(std::uint16_t last) {
  // Comes before the loop so that a missing configuration raises at once.
  TIFACE_PCIT().SetupDriver(false);  // only checks that the driver is configured
  std::vector<CardEntry> cards;
  // The counter is wider than last: a 16-bit one would wrap from 65535 to 0 and never end the loop
  // for last = 65535.
  for (std::uint32_t n = 0; n <= last; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    const TCardPresence presence = TIFACE_PCIT::ProbeCard(number);
    if (presence != TCardPresence::Absent) cards.push_back(CardEntry{number, presence == TCardPresence::Held});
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

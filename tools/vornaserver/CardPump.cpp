// The card's reader (see CardPump.h).
#include "CardPump.h"

#include <windows.h>

#include "CardLink.h"
#include "CardRelay.h"
#include "EventLog.h"
#include "LineText.h"
#include "platform/Deadline.h"

namespace vornaserver {

namespace {

// A read that failed sooner than this waits out the rest before the next,
// so that a failing card never makes the pump spin.
constexpr std::uint32_t kMinTurnMs = 20;

}  // namespace

void CardPump::Start() {
  thread_.Start([this] { Loop(); });
}

void CardPump::Join() { thread_.Join(); }

void CardPump::Loop() {
  const std::string who = "card " + std::to_string(card_) + ": ";
  std::string line;
  std::string failure;  // the last read failure logged; a failure repeated is logged once
  for (;;) {
    const std::uint32_t start = plat::TickCount();
    CardLink::Read got;
    try {
      got = link_.ReadLine(line, relay_.NextReadLimitMs());
    } catch (const plat::Exception& e) {
      if (e.Message() != failure) log_.Write(who + "card error: reading failed: " + e.Message());
      failure = e.Message();
      const std::uint32_t spent = plat::TickCount() - start;
      if (spent < kMinTurnMs) Sleep(kMinTurnMs - spent);
      continue;
    }
    failure.clear();
    if (got == CardLink::Read::kStopped) return;
    if (got == CardLink::Read::kQuiet) continue;
    switch (relay_.Deliver(line)) {
      case CardRelay::Delivery::kFirstDrop:
        log_.Write(who + "the client does not read: card lines beyond " + std::to_string(kOutputBacklog) +
                   " waiting are dropped");
        break;
      case CardRelay::Delivery::kLate:
        log_.Write(who + "\"" + cardlines::DisplayLine(line) +
                   "\" came after its client left: not passed on to the next client");
        break;
      default: break;
    }
  }
}

}  // namespace vornaserver

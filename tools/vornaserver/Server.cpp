// The server's cards, started and stopped in order (see Server.h).
#include "Server.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "AddressRules.h"
#include "CardLink.h"
#include "CardPort.h"
#include "CardPump.h"
#include "CardRelay.h"
#include "CommandWriter.h"
#include "EventLog.h"
#include "Winsock.h"
#include "driverx/DrvX_Dyn.h"

namespace vornaserver {

namespace {

// One served card. Members are destroyed in reverse: the port, the writer
// and the pump are joined before the link closes the card.
struct ServedCard {
  ServedCard(const CardAndPort& served, std::uint32_t settleMs, const AddressRules& rules, EventLog& log, HANDLE stop)
      : served(served),
        link(std::make_unique<CardLink>(served.number)),
        relay(settleMs),
        pump(served.number, *link, relay, log),
        writer(served.number, *link, relay, log),
        port(served.number, relay, writer, rules, log, stop) {}

  void Stop() {
    port.Join();     // the stop event ends it, closing its client
    relay.Stop();
    writer.Join();
    link->Shutdown();
    pump.Join();
  }

  CardAndPort served;
  std::unique_ptr<CardLink> link;
  CardRelay relay;
  CardPump pump;
  CommandWriter writer;
  CardPort port;
};

void Tell(bool console, const std::string& line) {
  if (!console) return;
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunServer(const Options& options, EventLog& log, HANDLE stop, bool console) {
  const WinsockSession winsock;
  const drvx::DriverXModule driverx;
  const AddressRules rules(options.allow);
  std::vector<std::unique_ptr<ServedCard>> cards;
  for (const CardAndPort& served : options.cards) {
    try {
      cards.push_back(std::make_unique<ServedCard>(served, options.settleMs, rules, log, stop));
    } catch (const plat::Exception& e) {
      log.Write("card " + std::to_string(served.number) + ": cannot be opened: " + e.Message());
      return kExitFailed;
    }
  }
  std::vector<std::string> listening;
  for (const auto& card : cards) {
    try {
      listening.push_back(card->port.Listen(options.listen, card->served.port));
    } catch (const plat::Exception& e) {
      log.Write("card " + std::to_string(card->served.number) + ": " + e.Message());
      return kExitFailed;
    }
  }
  try {
    for (std::size_t i = 0; i < cards.size(); ++i) {
      ServedCard& card = *cards[i];
      card.pump.Start();
      card.writer.Start();
      card.port.Start();
      const std::string line = "card " + std::to_string(card.served.number) + ": listening on " + listening[i];
      log.Write(line);
      Tell(console, line);
    }
  } catch (const std::exception& e) {  // a thread the system would not start
    log.Write(std::string("cannot start serving: ") + e.what());
    SetEvent(stop);
    for (const auto& card : cards) card->Stop();
    return kExitFailed;
  }
  WaitForSingleObject(stop, INFINITE);
  log.Write("stopping: closing every connection and every card");
  for (const auto& card : cards) card->Stop();
  cards.clear();  // closes every card through the library
  log.Write("stopped: every card closed");
  return kExitOk;
}

}  // namespace vornaserver

// CardPump: the only reader of a served card. Its thread reads every line
// the card sends with ReadLine (never ReadAnswer, which would take answers
// apart from the other lines and lose their order) and hands each to the
// relay; it logs the first line dropped for a client that does not read,
// and the lines that came while the card settled after a client left.
//
// Threads: Start and Join on the server's main thread; the pump thread runs
// Loop. It ends once the card link is shut down.
#pragma once

#include <cstdint>

#include "JoiningThread.h"

namespace vornaserver {

class CardLink;
class CardRelay;
class EventLog;

class CardPump {
public:
  CardPump(std::uint16_t card, CardLink& link, CardRelay& relay, EventLog& log)
      : card_(card), link_(link), relay_(relay), log_(log) {}
  CardPump(const CardPump&) = delete;
  CardPump& operator=(const CardPump&) = delete;

  void Start();
  void Join();  // after CardLink::Shutdown

private:
  void Loop();

  const std::uint16_t card_;
  CardLink& link_;
  CardRelay& relay_;
  EventLog& log_;
  JoiningThread thread_;  // last: joined before the rest goes
};

}  // namespace vornaserver

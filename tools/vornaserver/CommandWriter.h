// CommandWriter: writes the client's commands to a served card, in order:
// the network thread through Send when nothing waits before a command (no
// hand-over, no wait), the writer thread for the commands that had to wait
// (behind another, later ones of the same read, or while the card settles). The relay lets one write at
// a time. A command the card refuses is answered to its client with an
// "#ERROR card" line and logged.
//
// Threads: Start and Join on the server's main thread; the writer thread
// runs Loop until the relay is stopped; Send on the network thread when the
// relay said kWriteNow.
#pragma once

#include <cstdint>

#include "JoiningThread.h"
#include <memory>
#include <string>

namespace vornaserver {

class CardLink;
class CardRelay;
class ClientOutput;
class EventLog;

class CommandWriter {
public:
  CommandWriter(std::uint16_t card, CardLink& link, CardRelay& relay, EventLog& log)
      : card_(card), link_(link), relay_(relay), log_(log) {}
  CommandWriter(const CommandWriter&) = delete;
  CommandWriter& operator=(const CommandWriter&) = delete;

  void Start();
  void Join();  // after CardRelay::Stop
  // Writes one command for the client whose output `from` is (null: none),
  // then tells the relay.
  void Send(const std::string& command, const std::shared_ptr<ClientOutput>& from);

private:
  void Loop();

  const std::uint16_t card_;
  CardLink& link_;
  CardRelay& relay_;
  EventLog& log_;
  JoiningThread thread_;  // last: joined before the rest goes
};

}  // namespace vornaserver

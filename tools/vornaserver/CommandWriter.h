// CommandWriter: the only writer of a served card. Its thread takes the
// commands the client sent, in order, and writes each to the card; a
// command the card refuses is answered to its client with an "#ERROR card"
// line and logged.
//
// Threads: Start and Join on the server's main thread; the writer thread
// runs Loop until the relay is stopped.
#pragma once

#include <cstdint>
#include <thread>

namespace vornaserver {

class CardLink;
class CardRelay;
class EventLog;

class CommandWriter {
public:
  CommandWriter(std::uint16_t card, CardLink& link, CardRelay& relay, EventLog& log)
      : card_(card), link_(link), relay_(relay), log_(log) {}
  ~CommandWriter() { Join(); }
  CommandWriter(const CommandWriter&) = delete;
  CommandWriter& operator=(const CommandWriter&) = delete;

  void Start();
  void Join();  // after CardRelay::Stop

private:
  void Loop();

  const std::uint16_t card_;
  CardLink& link_;
  CardRelay& relay_;
  EventLog& log_;
  std::thread thread_;
};

}  // namespace vornaserver

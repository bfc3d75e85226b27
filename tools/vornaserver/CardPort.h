// CardPort: one served card's network side. Its thread listens on the
// card's port and serves exactly one client at a time: the client's lines
// are cut and checked (LineProtocol) and go to the card (the first few of a
// read written at once when nothing waits before them, the others queued
// in the relay for the writer)
// or are answered with a server line; what waits of the client's output is
// sent when the socket has room again. A second connection gets one "#ERROR in-use" line naming the
// client that holds the card, and is closed; before refusing, the port
// reads what the holder sent, so a holder that has closed is noticed and
// the newcomer served. A client that ends its sending leaves: the card is
// free for the next client at once, but the leaver's connection stays open
// for the card's late lines until the card has settled (CardRelay), so
// `printf ... | nc -N` gets its answers. A peer the address rules do not
// allow is closed at once. Every connect and disconnect is logged, and the
// refusals up to a rate (a peer that keeps connecting cannot fill the log).
//
// Threads: Listen, Start and Join on the server's main thread; the port's
// thread runs Loop and alone touches the sockets and client state. It ends
// when the stop event (manual reset, shared by all ports) is set, after
// closing its client's connection and the listener.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "LineProtocol.h"
#include "Winsock.h"
#include "JoiningThread.h"

namespace vornaserver {

class AddressRules;
class CardRelay;
class ClientOutput;
class CommandWriter;
class EventLog;

class CardPort {
public:
  CardPort(std::uint16_t card, CardRelay& relay, CommandWriter& writer, const AddressRules& rules, EventLog& log,
           HANDLE stop);
  CardPort(const CardPort&) = delete;
  CardPort& operator=(const CardPort&) = delete;

  // Binds and listens; returns the address as listened on (ADDRESS:PORT),
  // or raises plat::Exception with the reason.
  std::string Listen(const std::string& address, std::uint16_t port);
  void Start();
  void Join();

private:
  struct Client {
    UniqueSocket socket;
    std::string address;
    LineSplitter splitter;
    std::shared_ptr<ClientOutput> output;
  };

  void Loop();
  void AcceptAll();
  void Refuse(UniqueSocket socket, const std::string& address, const std::string& line, const std::string& why);
  // Logs a refusal: at most kRefusalsLogged in a window of kRefusalWindowMs,
  // the rest counted and told with the first refusal logged after it.
  void LogRefusal(const std::string& text);
  // Reads what the client sent (toTheEnd: until nothing more waits, so
  // that a closed end is seen); false once the client is gone.
  bool ReadInput(bool toTheEnd);
  // The socket has room again: sends what waits; false once the client is gone.
  bool Resume();
  // Ends the client's connection: sends `line` first when it is not empty.
  void EndClient(const std::string& why, const std::string& line = "");
  // The client ended its sending: it becomes the leaver (see above).
  void Leave();
  void CloseLeaver();

  const std::uint16_t card_;
  const std::string who_;  // "card N: "
  CardRelay& relay_;
  CommandWriter& writer_;
  const AddressRules& rules_;
  EventLog& log_;
  const HANDLE stop_;
  UniqueSocket listener_;
  WsaEvent listenEvent_;
  WsaEvent clientEvent_;
  std::unique_ptr<Client> client_;  // the port's thread only
  std::unique_ptr<Client> leaver_;  // the port's thread only: left, open until the card settled
  std::uint32_t refusalWindow_ = 0;   // the port's thread only: tick the window began
  std::uint32_t refusalsLogged_ = 0;  // the port's thread only: in the window
  std::uint64_t refusalsUnlogged_ = 0;
  JoiningThread thread_;  // last: joined before the rest goes
};

}  // namespace vornaserver

// One served card's network side (see CardPort.h).
#include "CardPort.h"

#include "AddressRules.h"
#include "CardRelay.h"
#include "ClientOutput.h"
#include "CommandWriter.h"
#include "EventLog.h"
#include "platform/Deadline.h"
#include "platform/Exceptions.h"

namespace vornaserver {

namespace {

constexpr int kListenBacklog = 8;
constexpr std::size_t kReadChunk = 4096;
constexpr int kReadRounds = 16;              // chunks read in one turn; the rest waits for the next
constexpr std::size_t kDrainLimit = 65536;   // bytes read and dropped from a socket before it is closed
// The system's send buffer of a client's socket: fixed, so that what waits
// for a client that does not read stays bounded (the system would otherwise
// let it grow to megabytes).
constexpr int kSocketSendBuffer = 16384;
constexpr std::uint32_t kRefusalWindowMs = 10000;
constexpr std::uint32_t kRefusalsLogged = 20;
// Commands of one read the network thread writes to the card itself, and
// the time it may spend on them: a short script (`printf ... | nc -N`) goes
// out before its end is read, a burst queues and meets the backlog's bound.
constexpr std::size_t kWriteNowPerRead = 32;
constexpr std::uint32_t kWriteNowMs = 100;

// Reads and drops what waits on a socket that is about to be closed, so that
// the close is an orderly one and the last line sent to the peer reaches it.
void Drain(SOCKET s) {
  char buffer[kReadChunk];
  for (std::size_t total = 0; total < kDrainLimit;) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    total += static_cast<std::size_t>(n);
  }
}

// Sends what the socket takes now, without waiting.
void SendNow(SOCKET s, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void CloseOrderly(UniqueSocket& socket) {
  shutdown(socket.get(), SD_SEND);
  Drain(socket.get());
  socket.reset();
}

}  // namespace

CardPort::CardPort(std::uint16_t card, CardRelay& relay, CommandWriter& writer, const AddressRules& rules, EventLog& log,
                   HANDLE stop)
    : card_(card),
      who_("card " + std::to_string(card) + ": "),
      relay_(relay),
      writer_(writer),
      rules_(rules),
      log_(log),
      stop_(stop) {}

std::string CardPort::Listen(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = address + " port " + std::to_string(port);
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
    throw plat::Exception("--listen " + address + ": not a numeric IPv4 or IPv6 address");
  }
  UniqueSocket s(socket(found->ai_family, found->ai_socktype, found->ai_protocol));
  const int error = !s ? WSAGetLastError() : 0;
  if (s) {
    // No other program may bind the same port beside the server.
    const BOOL exclusive = TRUE;
    setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  }
  const bool bound = s && bind(s.get(), found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!s) throw plat::Exception("cannot make a socket for " + where + ": " + SocketErrorText(error));
  if (!bound) throw plat::Exception("cannot listen on " + where + ": " + SocketErrorText(WSAGetLastError()));
  if (listen(s.get(), kListenBacklog) != 0) {
    throw plat::Exception("cannot listen on " + where + ": " + SocketErrorText(WSAGetLastError()));
  }
  if (WSAEventSelect(s.get(), listenEvent_.get(), FD_ACCEPT) != 0) {
    throw plat::Exception("cannot watch " + where + ": " + SocketErrorText(WSAGetLastError()));
  }
  sockaddr_storage local{};
  int length = sizeof local;
  getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length);
  listener_ = std::move(s);
  return AddressText(reinterpret_cast<const sockaddr*>(&local));
}

void CardPort::Start() {
  thread_.Start([this] { Loop(); });
}

void CardPort::Join() { thread_.Join(); }

void CardPort::Loop() {
  for (;;) {
    const HANDLE events[4] = {stop_, listenEvent_.get(), relay_.SettledEvent(), clientEvent_.get()};
    const bool blocked = client_ && client_->output->Blocked();
    const DWORD woken = WaitForMultipleObjects(client_ ? 4 : 3, events, FALSE, blocked ? kBlockedRetryMs : INFINITE);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
    if (woken == WAIT_OBJECT_0 + 2) CloseLeaver();
    if (woken == WAIT_TIMEOUT) {
      Resume();  // lines wait and no FD_WRITE came: look again
      continue;
    }
    WSANETWORKEVENTS happened{};
    if (client_ && WSAEnumNetworkEvents(client_->socket.get(), clientEvent_.get(), &happened) == 0) {
      const bool present = (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) == 0 ||
                           ReadInput((happened.lNetworkEvents & FD_CLOSE) != 0);
      if (present && (happened.lNetworkEvents & FD_WRITE)) Resume();
    }
    if (WSAEnumNetworkEvents(listener_.get(), listenEvent_.get(), &happened) == 0 && (happened.lNetworkEvents & FD_ACCEPT)) {
      AcceptAll();
    }
  }
  if (client_) EndClient("the server stops", ServerLine("closing", "the server is stopping"));
  CloseLeaver();
  listener_.reset();
}

void CardPort::AcceptAll() {
  for (;;) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    UniqueSocket s(accept(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length));
    if (!s) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) log_.Write(who_ + "accepting a connection failed: " + SocketErrorText(error));
      return;
    }
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    const std::string from = AddressText(address);
    WSAEventSelect(s.get(), nullptr, 0);  // an accepted socket inherits the listener's selection
    if (!rules_.Allows(address)) {
      LogRefusal("refused " + from + ": not an allowed address (see --allow)");
      continue;  // closed at once, without a word
    }
    if (client_) ReadInput(true);  // a holder that has closed its end is noticed before anyone is refused
    if (client_) {
      const std::string why = "card " + std::to_string(card_) + " in use by " + client_->address;
      Refuse(std::move(s), from, ServerLine("in-use", why), why);
      continue;
    }
    const BOOL noDelay = TRUE;  // each line goes out at once: a client waits for it
    setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    setsockopt(s.get(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSocketSendBuffer), sizeof kSocketSendBuffer);
    if (WSAEventSelect(s.get(), clientEvent_.get(), FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      log_.Write(who_ + "refused " + from + ": cannot watch the connection: " + SocketErrorText(WSAGetLastError()));
      continue;
    }
    client_ = std::make_unique<Client>();
    client_->socket = std::move(s);
    client_->address = from;
    client_->output = std::make_shared<ClientOutput>(client_->socket.get());
    relay_.Attach(client_->output);
    log_.Write(who_ + "client " + from + " connected");
  }
}

void CardPort::Refuse(UniqueSocket socket, const std::string& address, const std::string& line, const std::string& why) {
  SendNow(socket.get(), line);
  CloseOrderly(socket);
  LogRefusal("refused " + address + ": " + why);
}

void CardPort::LogRefusal(const std::string& text) {
  const std::uint32_t now = plat::TickCount();
  if (now - refusalWindow_ >= kRefusalWindowMs) {
    refusalWindow_ = now;
    refusalsLogged_ = 0;
  }
  if (refusalsLogged_ >= kRefusalsLogged) {
    ++refusalsUnlogged_;
    return;
  }
  ++refusalsLogged_;
  std::string line = who_ + text;
  if (refusalsUnlogged_ > 0) line += " (and " + std::to_string(refusalsUnlogged_) + " refusals before it not logged)";
  refusalsUnlogged_ = 0;
  log_.Write(line);
}

bool CardPort::ReadInput(bool toTheEnd) {
  char buffer[kReadChunk];
  std::vector<std::string> lines;
  // The first commands of this read are written here; once kWriteNowPerRead
  // have been or kWriteNowMs have passed, the rest go to the writer.
  const std::uint32_t started = plat::TickCount();
  std::size_t writtenNow = 0;
  for (int round = 0; round < kReadRounds; ++round) {
    const int n = recv(client_->socket.get(), buffer, sizeof buffer, 0);
    if (n == 0) {
      Leave();
      return false;
    }
    if (n < 0) {
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) return true;
      EndClient("connection lost: " + SocketErrorText(error));
      return false;
    }
    lines.clear();
    const bool withinLimit = client_->splitter.Feed(buffer, static_cast<std::size_t>(n), lines);
    for (std::string& line : lines) {
      const std::string refusal = CheckCommand(line);
      if (!refusal.empty()) {
        client_->output->Add(refusal);
        continue;
      }
      const bool mayWriteNow = writtenNow < kWriteNowPerRead && plat::TickCount() - started < kWriteNowMs;
      switch (relay_.Submit(line, mayWriteNow)) {
        case CardRelay::Submitted::kWriteNow:
          writer_.Send(line, client_->output);
          ++writtenNow;
          break;
        case CardRelay::Submitted::kQueued: break;
        case CardRelay::Submitted::kFull: {
          const std::string why = "more than " + std::to_string(kCommandBacklog) + " commands waited for the card";
          EndClient("flood: " + why, ServerLine("flood", why + ": disconnected"));
          return false;
        }
      }
    }
    if (!withinLimit) {
      const std::string why = "more than " + std::to_string(kLineLimit) + " bytes without a newline";
      EndClient("line limit: " + why, ServerLine("line-limit", why + ": disconnected"));
      return false;
    }
    // A short read took all there was; asking again would cost a call for
    // nothing (the recv re-arms FD_READ for what comes later, and FD_CLOSE
    // stays recorded), unless the end of the input is to be found now.
    if (!toTheEnd && static_cast<std::size_t>(n) < sizeof buffer) return true;
  }
  return true;
}

bool CardPort::Resume() {
  std::uint64_t dropped = 0;
  const bool alive = client_->output->Resume(dropped);
  if (dropped > 0) {
    log_.Write(who_ + "client " + client_->address + " did not read: " + std::to_string(dropped) + " card lines dropped");
  }
  if (!alive) EndClient("connection lost: sending failed");
  return alive;
}

void CardPort::EndClient(const std::string& why, const std::string& line) {
  Client& c = *client_;
  c.output->Finish(line);  // nothing is sent on the socket after this
  WSAEventSelect(c.socket.get(), nullptr, 0);
  CloseOrderly(c.socket);
  relay_.Detach(nullptr);
  log_.Write(who_ + "client " + c.address + " disconnected: " + why);
  client_.reset();
}

void CardPort::Leave() {
  CloseLeaver();  // one leaver at a time: an earlier one gets no more late lines
  WSAEventSelect(client_->socket.get(), nullptr, 0);
  log_.Write(who_ + "client " + client_->address + " disconnected: it closed the connection");
  leaver_ = std::move(client_);
  ResetEvent(relay_.SettledEvent());  // an end of settling not yet taken is not this leaver's
  relay_.Detach(leaver_->output);
}

void CardPort::CloseLeaver() {
  if (!leaver_) return;
  leaver_->output->Finish("");
  CloseOrderly(leaver_->socket);
  leaver_.reset();
}

}  // namespace vornaserver

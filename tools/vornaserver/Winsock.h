// Winsock owners: the library's start-up for the process, a socket and a
// socket event, each released exactly once by its owner; and the text of a
// Winsock error. Not shared between threads by themselves: whoever holds one
// decides who may use it.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <utility>

namespace vornaserver {

// WSAStartup for version 2.2 on construction (throws plat::Exception when it
// fails), WSACleanup on destruction.
class WinsockSession {
public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
};

class UniqueSocket {
public:
  UniqueSocket() noexcept = default;
  explicit UniqueSocket(SOCKET s) noexcept : s_(s) {}
  ~UniqueSocket() { reset(); }
  UniqueSocket(UniqueSocket&& other) noexcept : s_(other.release()) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;

  SOCKET get() const noexcept { return s_; }
  explicit operator bool() const noexcept { return s_ != INVALID_SOCKET; }
  SOCKET release() noexcept { return std::exchange(s_, INVALID_SOCKET); }
  void reset(SOCKET s = INVALID_SOCKET) noexcept {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = s;
  }

private:
  SOCKET s_ = INVALID_SOCKET;
};

// A WSA event object (manual reset, as WSACreateEvent makes it).
class WsaEvent {
public:
  WsaEvent();  // throws plat::Exception when the system cannot create it
  ~WsaEvent() { WSACloseEvent(h_); }
  WsaEvent(const WsaEvent&) = delete;
  WsaEvent& operator=(const WsaEvent&) = delete;
  WSAEVENT get() const noexcept { return h_; }

private:
  WSAEVENT h_;
};

// "error N: the system's text" for a Winsock error code.
std::string SocketErrorText(int code);

// An address with its port as people write it: 127.0.0.1:5025, [::1]:5025.
std::string AddressText(const sockaddr* address);

}  // namespace vornaserver

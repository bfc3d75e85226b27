// The Winsock owners and error texts (see Winsock.h).
#include "Winsock.h"

#include <cstdio>

#include "platform/Exceptions.h"

namespace vornaserver {

WinsockSession::WinsockSession() {
  WSADATA data;
  const int rc = WSAStartup(MAKEWORD(2, 2), &data);
  // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before Winsock
  // has started. Throwing here also means that the destructor does not run, so WSACleanup is
  // called only after a successful start.
  if (rc != 0) throw plat::Exception("cannot start Winsock: " + SocketErrorText(rc));
}

WinsockSession::~WinsockSession() { WSACleanup(); }

WsaEvent::WsaEvent() : h_(WSACreateEvent()) {
  // The destructor does not run after this throw, so the invalid handle is never closed.
  if (h_ == WSA_INVALID_EVENT) throw plat::Exception("cannot create a socket event: " + SocketErrorText(WSAGetLastError()));
}

std::string SocketErrorText(int code) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // System messages end in a line break, which is cut off so that the text fits into a one-line
  // message.
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

// The port is stored in network byte order, hence ntohs. An IPv6 host is put in brackets to keep
// its colons apart from the one before the port.
std::string AddressText(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, const_cast<in_addr*>(&in->sin_addr), host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, const_cast<in6_addr*>(&in6->sin6_addr), host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return "(address family " + std::to_string(address->sa_family) + ")";
}

}  // namespace vornaserver

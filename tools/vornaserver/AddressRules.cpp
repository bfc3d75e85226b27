// Who may connect (see AddressRules.h).
#include "AddressRules.h"

#include <ws2tcpip.h>

#include <cstring>

namespace vornaserver {

namespace {

// Parses networks into address and mask pairs and tests peers against them. Every IPv4 address is
// converted to host byte order first, so masks made by shifting and the loopback tests work on
// plain numbers.
constexpr std::uint32_t kLocalHost = 0x7F000001;  // 127.0.0.1

bool ParseIpv4(const std::string& text, std::uint32_t& address) {
  in_addr in{};
  if (text.empty() || inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
  address = ntohl(in.s_addr);
  return true;
}

}  // namespace

bool ParseNetwork(const std::string& text, Network& network, std::string& error) {
  const std::size_t slash = text.find('/');
  // Without a slash, find gives npos and substr takes the whole text, leaving bits at 32.
  const std::string host = text.substr(0, slash);
  std::uint32_t address = 0;
  if (!ParseIpv4(host, address)) {
    error = "--allow " + text + ": not an IPv4 address or network (write it as 192.168.10.0/24 or 192.168.10.7)";
    return false;
  }
  int bits = 32;
  if (slash != std::string::npos) {
    const std::string prefix = text.substr(slash + 1);
    // The length and digit checks run before stoi, which would throw on empty or non-numeric text.
    if (prefix.empty() || prefix.size() > 2 || prefix.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(prefix) > 32) {
      error = "--allow " + text + ": the prefix length after / must be 0 to 32";
      return false;
    }
    bits = std::stoi(prefix);
  }
  network.mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  network.address = address & network.mask;
  return true;
}

bool IsLoopbackAddress(const std::string& text) {
  std::uint32_t address = 0;
  if (ParseIpv4(text, address)) return (address >> 24) == 127;
  in6_addr in6{};
  return inet_pton(AF_INET6, text.c_str(), &in6) == 1 && IN6_IS_ADDR_LOOPBACK(&in6);
}

bool AddressRules::Allows(const sockaddr* peer) const {
  std::uint32_t address = 0;
  if (peer->sa_family == AF_INET6) {
    const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&in6)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&in6)) return false;
    std::memcpy(&address, &in6.s6_addr[12], 4);  // ::ffff:a.b.c.d is judged as a.b.c.d
    address = ntohl(address);
  } else if (peer->sa_family == AF_INET) {
    address = ntohl(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr.s_addr);
  } else {
    return false;
  }
  if (address == kLocalHost) return true;
  for (const Network& n : allowed_) {
    if ((address & n.mask) == n.address) return true;
  }
  return false;
}

}  // namespace vornaserver

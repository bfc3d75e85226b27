// AddressRules: who may connect. 127.0.0.1 and ::1 always may; every other
// peer only when it lies in one of the IPv4 networks given with --allow.
// Also the parsing of those networks and the loopback test of --listen.
// Plain values: built once before the listeners start, then only read.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornaserver {

struct Network {
  std::uint32_t address = 0;  // host byte order, already masked
  std::uint32_t mask = 0;     // host byte order
};

// "192.168.10.0/24" or a single address "192.168.10.7" (a /32). False, with
// the reason in error, for anything else (IPv6 included).
bool ParseNetwork(const std::string& text, Network& network, std::string& error);

// A numeric IPv4 or IPv6 address in the loopback range (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string& text);

class AddressRules {
public:
  explicit AddressRules(std::vector<Network> allowed) : allowed_(std::move(allowed)) {}
  bool Allows(const sockaddr* peer) const;

private:
  std::vector<Network> allowed_;
};

}  // namespace vornaserver

// Options: vornaserver's command line, parsed and checked as a whole before
// anything is opened. Plain values; no threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressRules.h"

namespace vornaserver {

constexpr std::uint16_t kBasePort = 5025;  // card N listens on 5025 + N unless a port is given
constexpr std::uint32_t kDefaultSettleMs = 500;

struct CardAndPort {
  std::uint16_t number = 0;
  std::uint16_t port = kBasePort;
};

struct Options {
  std::vector<CardAndPort> cards;  // at least one after parsing (card 0 on 5025 when none was named)
  std::string listen = "127.0.0.1";
  std::vector<Network> allow;
  std::string logFile;
  std::uint32_t settleMs = kDefaultSettleMs;
  bool help = false;
  bool version = false;
  bool installService = false;
  bool removeService = false;
  bool runAsService = false;  // --service: started by the service manager
  // The arguments that make up a service's command line (--install-service
  // left out), in their order.
  std::vector<std::string> serviceArgs;
};

// False, with one line in error, when the command line is not usable; the
// line names the option concerned.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string UsageText();

}  // namespace vornaserver

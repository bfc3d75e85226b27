// Parsing of vornaserver's command line (see Options.h).
#include "Options.h"

#include <set>

#include "OptionArgs.h"

namespace vornaserver {

using cardlines::ParseDecimal;
using cardlines::TakeOptionValue;

namespace {

// The text before the first colon is the card number; find gives npos when there is none, and
// substr then takes the whole text. "3" yields card 3 on port 5028, "3:6000" card 3 on port 6000.
// card is written only after both numbers have passed their checks.
bool ParseCard(const std::string& text, CardAndPort& card, std::string& error) {
  const std::size_t colon = text.find(':');
  unsigned long number = 0;
  unsigned long port = 0;
  if (!ParseDecimal(text.substr(0, colon), 0, 65535, number)) {
    error = "--card " + text + ": the card number must be 0 to 65535 (--card N or --card N:PORT)";
    return false;
  }
  if (colon == std::string::npos) {
    port = kBasePort + number;
    // A card number without a port has to leave room for the sum: 60510 gives 65535, the last
    // port, and 60511 gives 65536 and is refused. Without this check the cast to 16 bits below
    // would turn 65536 into port 0.
    if (port > 65535) {
      error = "--card " + text + ": port 5025 + " + text + " is beyond 65535: name a port (--card N:PORT)";
      return false;
    }
  } else if (!ParseDecimal(text.substr(colon + 1), 1, 65535, port)) {
    error = "--card " + text + ": the port must be 1 to 65535";
    return false;
  }
  // Both values are at most 65535 here, so the casts lose nothing.
  card.number = static_cast<std::uint16_t>(number);
  card.port = static_cast<std::uint16_t>(port);
  return true;
}

// Runs on the complete list, when default ports are already filled in, so a derived port can clash
// with a named one: "--card 1 --card 0:5026" puts both cards on 5026 and is refused. The number is
// tested first, so a repeated card is reported as a repeated card even when its port repeats as
// well.
bool CheckCards(const std::vector<CardAndPort>& cards, std::string& error) {
  std::set<std::uint16_t> numbers;
  std::set<std::uint16_t> ports;
  for (const CardAndPort& c : cards) {
    if (!numbers.insert(c.number).second) {
      error = "--card " + std::to_string(c.number) + " is named twice";
      return false;
    }
    if (!ports.insert(c.port).second) {
      error = "port " + std::to_string(c.port) + " is given to two cards";
      return false;
    }
  }
  return true;
}

}  // namespace

// One pass collects the options in any order, and the rules that involve several options are
// checked after it. options is reset first and filled as the pass goes, so after a false return it
// may hold part of the command line and must not be used.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // TakeOptionValue may move i on to a value that stands as an argument of its own; first
    // remembers where the option began, so that the copy at the end of the loop takes both.
    const std::size_t first = i;
    std::string value;
    bool present = false;
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--install-service") {
      options.installService = true;
      continue;  // not part of the service's own command line
    } else if (arg == "--remove-service") {
      options.removeService = true;
    } else if (arg == "--service") {
      options.runAsService = true;
      // Skips the copy into serviceArgs: InstallService writes --service itself and would
      // otherwise put it on the command line twice.
      continue;
    } else if (TakeOptionValue(args, i, "--card", value, present)) {
      CardAndPort card;
      if (!present) {
        error = "--card needs a card number (--card N or --card N:PORT)";
        return false;
      }
      if (!ParseCard(value, card, error)) return false;
      options.cards.push_back(card);
    } else if (TakeOptionValue(args, i, "--listen", value, present)) {
      if (!present || value.empty()) {
        error = "--listen needs a numeric address (127.0.0.1, 0.0.0.0, ::1)";
        return false;
      }
      options.listen = value;
    } else if (TakeOptionValue(args, i, "--allow", value, present)) {
      Network network;
      if (!present) {
        error = "--allow needs an address or a network (192.168.10.0/24)";
        return false;
      }
      if (!ParseNetwork(value, network, error)) return false;
      options.allow.push_back(network);
    } else if (TakeOptionValue(args, i, "--log", value, present)) {
      // An empty name is refused because an empty logFile means "none named" to InstallService and
      // ServiceMain, which then use the default log.
      if (!present || value.empty()) {
        error = "--log needs a file name";
        return false;
      }
      options.logFile = value;
    } else if (TakeOptionValue(args, i, "--settle", value, present)) {
      unsigned long ms = 0;
      if (!present || !ParseDecimal(value, 0, 60000, ms)) {
        error = "--settle needs a time in milliseconds from 0 to 60000";
        return false;
      }
      options.settleMs = static_cast<std::uint32_t>(ms);
    } else {
      error = "unknown option " + arg;
      return false;
    }
    // Copies the arguments as typed, for InstallService to quote and the installed service to
    // parse again with this same function.
    for (std::size_t k = first; k <= i; ++k) options.serviceArgs.push_back(args[k]);
  }
  // Help and version need no usable set of options, so they skip the checks below and may leave
  // cards empty. Errors in single arguments have already been reported by the loop.
  if (options.help || options.version) return true;
  if (options.installService && options.removeService) {
    error = "--install-service and --remove-service exclude each other";
    return false;
  }
  // Added only after the loop, so that naming any card replaces the default card 0 instead of
  // adding to it. It is not in serviceArgs; an installed service arrives at the same default when
  // it parses its own command line.
  if (options.cards.empty()) options.cards.push_back(CardAndPort{});
  if (!CheckCards(options.cards, error)) return false;
  // Checked after the loop because --allow may come before or after --listen. The default listen
  // address is loopback, so --allow is needed only when --listen names something else.
  if (!IsLoopbackAddress(options.listen) && options.allow.empty()) {
    error = "--listen " + options.listen +
            " is not a loopback address: name the networks that may connect with --allow (e.g. --allow 192.168.10.0/24); "
            "nobody else can then reach the cards";
    return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: vornaserver [--card N[:PORT]]... [--listen ADDRESS] [--allow NETWORK]... [--log FILE]\n"
         "                  [--settle MS] [--install-service | --remove-service] [--help] [--version]\n"
         "\n"
         "Offers each card as an instrument socket (VISA resource TCPIP0::host::PORT::SOCKET): a line\n"
         "ended by LF (CRLF accepted) goes to the card as one command; every line the card sends comes\n"
         "back ended by LF, in the card's order. Lines of the server's own begin with '#'.\n"
         "\n"
         "  --card N[:PORT]    serve card N on PORT (default 5025 + N); repeatable. Default: card 0\n"
         "  --listen ADDRESS   the address to listen on (default 127.0.0.1, loopback only)\n"
         "  --allow NETWORK    an IPv4 address or network (192.168.10.0/24) that may connect besides\n"
         "                     127.0.0.1 and ::1; repeatable. A --listen address other than loopback\n"
         "                     needs at least one\n"
         "  --log FILE         also write the event lines to FILE (appended)\n"
         "  --settle MS        after a client leaves, drop the card's lines until it has been quiet\n"
         "                     this long (default 500) before the next client's commands go to it\n"
         "  --install-service  register vornaserver with these options as a service that starts\n"
         "                     at boot (logs to --log FILE, else vornaserver.log beside the program)\n"
         "  --remove-service   remove that service\n"
         "  --help, --version\n";
}

}  // namespace vornaserver

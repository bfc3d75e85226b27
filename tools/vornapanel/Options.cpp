// The panel's command line (see Options.h).
#include "Options.h"

namespace vornapanel {

const char* const kUsage = "usage: vornapanel.exe [--card N]   (N: the card to open at start, 0..65535)";

// Starts from the defaults, so no arguments leave card at -1; if --card is repeated, the last one
// counts. Use options only after true.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--card") {
      error = "unknown argument \"" + args[i] + "\"";
      return false;
    }
    if (i + 1 == args.size()) {
      error = "--card needs a card number";
      return false;
    }
    const std::string& n = args[++i];
    long value = -1;
    // Five digits at most keep std::stol within range; "70000" converts and fails the range test,
    // while "", "-1" and "123456" leave value at -1.
    if (!n.empty() && n.size() <= 5 && n.find_first_not_of("0123456789") == std::string::npos) value = std::stol(n);
    if (value < 0 || value > 65535) {
      error = "card number \"" + n + "\" is not one of 0..65535";
      return false;
    }
    options.card = static_cast<int>(value);
  }
  return true;
}

}  // namespace vornapanel

// Parsing of vornaterm's command line (see Options.h).
#include "Options.h"

#include "LineText.h"
#include "OptionArgs.h"

namespace vornaterm {

using cardlines::ParseDecimal;
using cardlines::TakeOptionValue;

// Goes through the arguments once, then checks the combinations. Options and commands may be
// mixed, and a value option given twice keeps its last value. On false, options may be partly
// filled, so only error is of use; on success error is left untouched.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options{};
  bool onlyCommands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as commands, as does everything after "--".
    if (onlyCommands || arg.empty() || arg[0] != '-' || arg == "-") {
      options.commands.push_back(arg);
      continue;
    }
    // Only the first "--" is taken as the separator: a second one meets onlyCommands above and
    // becomes a command.
    if (arg == "--") {
      onlyCommands = true;
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options.help = true;
      continue;
    }
    if (arg == "--trace") {
      options.trace = true;
      continue;
    }
    if (arg == "--list") {
      options.list = true;
      continue;
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    // Declared inside the loop so that each argument starts with no value left from the one
    // before.
    std::string value;
    bool present = false;
    unsigned long number = 0;
    if (TakeOptionValue(args, i, "--card", value, present)) {
      // A false present means that the option stands without its value. The upper bound of 65535
      // is what makes the narrowing to 16 bits below lossless.
      if (!present || !ParseDecimal(value, 0, 65535, number)) {
        error = "--card needs a card number from 0 to 65535";
        return false;
      }
      options.card = static_cast<std::uint16_t>(number);
      // Needed beside the number because 0 is a valid card, so the value alone cannot tell whether
      // one was given.
      options.cardGiven = true;
    } else if (TakeOptionValue(args, i, "--timeout", value, present)) {
      // 0 is accepted. The upper limit, ten minutes, fits the 32-bit field with ease.
      if (!present || !ParseDecimal(value, 0, 600000, number)) {
        error = "--timeout needs a time in milliseconds from 0 to 600000";
        return false;
      }
      options.timeoutMs = static_cast<std::int32_t>(number);
    } else if (TakeOptionValue(args, i, "--listen", value, present)) {
      if (!present || !ParseDecimal(value, 0, 600000, number)) {
        error = "--listen needs a time in milliseconds from 0 to 600000";
        return false;
      }
      options.listenMs = static_cast<std::int32_t>(number);
    } else if (TakeOptionValue(args, i, "--record", value, present)) {
      // An empty name is refused because an empty recordPath means that the option was not given,
      // which the --force check below relies on.
      if (!present || value.empty()) {
        error = "--record needs the name of the device file to write";
        return false;
      }
      options.recordPath = value;
    } else if (TakeOptionValue(args, i, "--check-device", value, present)) {
      // Refused when empty for the same reason: the check for a card at the end takes an empty
      // checkDevicePath as the option not given.
      if (!present || value.empty()) {
        error = "--check-device needs the name of a device file";
        return false;
      }
      options.checkDevicePath = value;
    } else if (TakeOptionValue(args, i, "--log", value, present)) {
      if (!present || value.empty()) {
        error = "--log needs a file name";
        return false;
      }
      options.logFile = value;
    } else {
      // The argument is escaped for display, so control bytes in it do not reach the terminal. A
      // command such as -5 ends up here unless "--" comes before it.
      error = "unknown option " + cardlines::DisplayLine(arg) + " (a command that begins with '-' goes after --)";
      return false;
    }
  }
  // The combinations are checked after the loop so that the order of the options does not matter:
  // --force may stand before --record.
  if (options.force && options.recordPath.empty()) {
    error = "--force only lets --record replace its file: give it with --record";
    return false;
  }
  // Even --card 0 is refused with --list, as cardGiven is tested and not the number.
  if (options.list && (options.cardGiven || !options.commands.empty())) {
    error = "--list opens no card and sends no command: give it alone";
    return false;
  }
  // Help, the list and the device file check need no card; everything else does, so commands
  // without --card stop here.
  if (!options.help && !options.list && !options.cardGiven && options.checkDevicePath.empty()) {
    error = "which card? give --card N (vornaterm --list shows the cards there are)";
    return false;
  }
  return true;
}

// One string joined from adjacent literals. It repeats values set elsewhere, which must be changed
// together with it: the card range and the defaults, the 0 to 255 of kListLastCard, the ExitCode
// numbers, and the order of failures at the end, which is the ranking in Worst.
std::string UsageText() {
  return "usage: vornaterm --card N [--trace] [--log FILE] [--timeout MS] [--listen MS]\n"
         "                 [--record FILE [--force]] [--] [COMMAND...]\n"
         "       vornaterm --list\n"
         "       vornaterm --check-device FILE\n"
         "\n"
         "Opens Vorna-PCI card N. Without commands it is an interactive prompt: each\n"
         "line typed (at most 29 characters) is sent to the card with a carriage\n"
         "return and its reply is shown; lines the card sends unasked are shown marked\n"
         "[unasked], a reply that comes after its time limit [late]. Lines that begin\n"
         "with ':' are built-in commands (':help' lists them). With commands, sends each\n"
         "in turn, prints its reply and exits; with input from a pipe or a file, runs\n"
         "its lines to the end.\n"
         "\n"
         "  --card N       card number, 0 to 65535\n"
         "  --list         show the cards 0 to 255 that are there and whether another\n"
         "                 program holds one; opens none\n"
         "  --trace        show every trace of the interface, with the time since start\n"
         "                 in ms, marked [to card] or [from card]\n"
         "  --log FILE     write the same timed trace to FILE\n"
         "  --timeout MS   time limit of each reply (default 500)\n"
         "  --listen MS    with commands: keep showing unasked lines this long at the end\n"
         "  --record FILE  write the exchange to FILE as a device file the simulator replays\n"
         "                 (FILE must not exist yet; checked before the card is opened)\n"
         "  --force        with --record: replace FILE if it exists\n"
         "  --check-device FILE\n"
         "                 check a device file for the simulator, without a card\n"
         "\n"
         "Exit codes: 0 done, 1 the card could not be opened or a command failed,\n"
         "2 bad usage, 3 the card does not answer, 130 Ctrl-C during a wait. With\n"
         "commands the first failure ends the run; from a pipe or a file the run goes\n"
         "on and ends with its worst failure (3, then 1, then 2).\n";
}

}  // namespace vornaterm

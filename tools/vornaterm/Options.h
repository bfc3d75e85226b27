// vornaterm's command line: which card (or --list), whether to trace and
// where to log, the reply time limit, and the commands of the one-shot mode.
// Plain parsing, no threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornaterm {

struct Options {
  std::uint16_t card = 0;
  bool cardGiven = false;
  bool list = false;                    // --list: show the cards there are, open none
  bool trace = false;
  std::string logFile;                  // --log FILE: the trace, timed, to this file
  bool help = false;
  std::int32_t timeoutMs = 500;         // time limit of each reply
  std::int32_t listenMs = 0;            // one-shot: keep showing unasked lines this long after the last reply
  std::vector<std::string> commands;    // empty: interactive prompt
  std::string recordPath;               // --record: write the exchange here as a device file
  bool force = false;                   // --force: --record may replace a file that exists
  std::string checkDevicePath;          // --check-device: check this device file, open no card
};

// Parses argv[1..]. On a usage error returns false and sets error to one line
// that says what was wrong.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The usage text printed by --help (several lines).
std::string UsageText();

}  // namespace vornaterm

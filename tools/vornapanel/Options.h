// The panel's command line: vornapanel.exe [--card N]. With --card N the
// panel opens card N (0..65535) at start. Plain functions, no threads.
#pragma once

#include <string>
#include <vector>

namespace vornapanel {

struct Options {
  int card = -1;  // -1: open none at start
};

// The usage line a refusal shows.
extern const char* const kUsage;

// Parses the arguments (program name excluded); false with `error` naming
// the fault.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace vornapanel

// The set-up program's command line, for deployment tools: /quiet, /log FILE
// and /?. Pure functions of their arguments; no shared state, any thread.
//
// Exit codes follow the conventions deployment tools read from installers.
// Without /quiet the program keeps its interactive behaviour: a run that
// installs exits with 0 whatever its outcome (the dialog tells it).
#pragma once

#include <string>
#include <vector>

namespace setup_exit {
constexpr int kSuccess = 0;         // installed (always, interactively)
constexpr int kFailure = 1603;      // quiet: the installation failed
constexpr int kLogFailure = 1622;   // the log file cannot be written
constexpr int kBadArguments = 1639; // the command line is not understood
}  // namespace setup_exit

struct SetupOptions {
  bool quiet = false;   // no dialog at all; the exit code tells the outcome
  bool help = false;    // show the usage and install nothing
  bool log = false;     // write every step to logPath
  std::wstring logPath; // as given: the user's own choice, never interpreted
};

// Reads the arguments after the program name. Options are matched whole and
// without regard to case; each may be given once; /log takes the next
// argument as its file, which must not be empty or begin with '/'. Anything
// else is refused: returns false with `error` saying what was wrong.
// `options.quiet` is set whenever /quiet is among the arguments, even when
// another argument is refused, so that a refusal shows no dialog either.
bool ParseSetupOptions(const std::vector<std::wstring>& args, SetupOptions& options, std::string& error);

// The usage text shown for /? and after a refused command line.
const char* SetupUsage();

// How vornaterm reports a failure: the interface's own message as it stands
// (made one line), what the user can do about it, and the exit code. Plain
// functions, no threads.
#pragma once

#include <cstdint>
#include <string>

namespace vornaterm {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,     // the card could not be opened, or a command failed
  kExitUsage = 2,      // bad command line
  kExitNoAnswer = 3,   // the card does not answer
};

struct Diagnosis {
  ExitCode exitCode = kExitFailed;
  std::string hint;  // what the user can do; may be empty
};

// Classifies a message raised while opening card `card`.
Diagnosis DiagnoseOpenFailure(const std::string& message, std::uint16_t card);

// Classifies a message raised while a command was sent or its reply awaited.
Diagnosis DiagnoseCommandFailure(const std::string& message, std::int32_t timeoutMs);

// The message as one line: CR/LF runs become one blank.
std::string OneLine(const std::string& message);

// "vornaterm: <context>: <message> -- <hint>" on one line (no line end).
std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis);

}  // namespace vornaterm

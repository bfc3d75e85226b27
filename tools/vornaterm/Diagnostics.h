// How vornaterm reports a failure: the interface's own message as it stands
// (made one line), what the user can do about it, and the exit code. Plain
// functions, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "LineText.h"

namespace vornaterm {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,     // the card could not be opened, or a command failed
  kExitUsage = 2,      // bad command line
  kExitNoAnswer = 3,   // the card does not answer
  kExitInterrupted = 130,  // Ctrl-C during a wait (the shell's code for SIGINT)
};

// The worse of two outcomes: the card not answering, then a failed command,
// then bad usage, then success.
int Worst(int a, int b);

// The command length limit and the one-line form of a message are the
// tools' shared ones.
using cardlines::CheckCommandLength;
using cardlines::kTypedCommandMax;
using cardlines::OneLine;

// The command as a failure report names it: quoted, cut short after 40
// characters.
std::string QuoteCommand(const std::string& command);

struct Diagnosis {
  ExitCode exitCode = kExitFailed;
  std::string hint;  // what the user can do; may be empty
};

// Classifies a message raised while opening card `card`.
Diagnosis DiagnoseOpenFailure(const std::string& message, std::uint16_t card);

// Classifies a message raised while a command was sent or its reply awaited.
Diagnosis DiagnoseCommandFailure(const std::string& message, std::int32_t timeoutMs);

// "vornaterm: <context>: <message> -- <hint>" on one line (no line end).
std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis);

}  // namespace vornaterm

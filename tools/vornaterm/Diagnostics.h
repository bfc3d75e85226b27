// How vornaterm reports a failure: the interface's own message as it stands
// (made one line), what the user can do about it, and the exit code. Plain
// functions, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "iface/DpramMap.h"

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

// The longest command the user may type: the mailbox's text cells less the
// carriage return that vornaterm adds.
constexpr std::size_t kTypedCommandMax = dpram::DPR_CMD_TEXT_MAX - 1;

// "" when the command fits, else the one line that says it does not
// (without echoing a long text back).
std::string CheckCommandLength(const std::string& command);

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

// The message as one line: CR/LF runs become one blank.
std::string OneLine(const std::string& message);

// "vornaterm: <context>: <message> -- <hint>" on one line (no line end).
std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis);

}  // namespace vornaterm

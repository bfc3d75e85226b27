// How vornaterm reports a failure: the interface's own message as it stands
// (made one line), what the user can do about it, and the exit code. The
// hint follows from the exception's type and, for a failed open, its
// reason, never from the words of the message. Plain functions, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "LineText.h"
#include "iface/if_Ger.h"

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

// What kind of failure the card interface raised.
enum class FailureKind {
  kTimeout,  // ETimeoutIFACE: a wait ran out
  kRead,     // any other EReadIFACE
  kWrite,    // EWriteIFACE
  kOther,    // anything else
};
FailureKind KindOf(const std::exception& e);

// A failure of the card interface as it was caught: its message and kind.
struct CardError {
  std::string message;
  FailureKind kind = FailureKind::kOther;
  static CardError From(const std::exception& e) { return {e.what(), KindOf(e)}; }
};

// A failed open, as vornaterm tells it.
struct OpenFailure {
  std::string message;
  bool init = false;  // an EInitIFACE, whose reason follows
  TInitReason reason = TInitReason::Other;
  // ToolkitMissing: where the library was looked for. DeviceFileRefused:
  // the toolkit's account of the refused file.
  std::string detail;
};

// Classifies a failure raised while opening card `card`.
Diagnosis DiagnoseOpenFailure(const OpenFailure& failure, std::uint16_t card);

// Classifies a failure raised while a command was sent or its reply
// awaited (replyTimeoutMs, the reply's limit), or while a built-in waited
// for the card's data (replyTimeoutMs 0).
Diagnosis DiagnoseCommandFailure(FailureKind kind, std::int32_t replyTimeoutMs);

// "vornaterm: <context>: <message> -- <hint>" on one line (no line end).
std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis);

}  // namespace vornaterm

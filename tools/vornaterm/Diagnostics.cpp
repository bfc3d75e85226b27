// Failure reports of vornaterm (see Diagnostics.h).
#include "Diagnostics.h"

#include "LineText.h"

namespace vornaterm {

// Tests by type with pointer casts, which give null on a mismatch. The timeout comes first because
// it is an EReadIFACE too: tested later, it would be reported as kRead.
FailureKind KindOf(const std::exception& e) {
  if (dynamic_cast<const ETimeoutIFACE*>(&e) != nullptr) return FailureKind::kTimeout;
  if (dynamic_cast<const EReadIFACE*>(&e) != nullptr) return FailureKind::kRead;
  if (dynamic_cast<const EWriteIFACE*>(&e) != nullptr) return FailureKind::kWrite;
  return FailureKind::kOther;
}

Diagnosis DiagnoseOpenFailure(const OpenFailure& failure, std::uint16_t card) {
  const std::string n = std::to_string(card);
  // Built up front because two paths return it: a failure that is no EInitIFACE, and the reason
  // Other.
  const Diagnosis unreachable{kExitFailed, "the driver could not reach card " + n +
                                               ": restart the machine, or reinstall with VornaSetup.exe"};
  // Must come before the switch: reason has a meaning only when init is set.
  if (!failure.init) return unreachable;  // a cell of the card could not be read or written
  switch (failure.reason) {
    case TInitReason::NoResponse:
      return {kExitNoAnswer, "card " + n +
                                 " was opened but its firmware did not answer the version query: check that the card is "
                                 "powered and running, then try again"};
    case TInitReason::HeldByOther:
      return {kExitFailed, "another program (or another vornaterm) has card " + n + " open: close it and try again"};
    case TInitReason::NotConfigured:
      return {kExitFailed,
              "run VornaSetup.exe first to install the driver (with the simulator, DRVXSIM_CONFIGURED=1 will do for a "
              "demo)"};
    // The detail names the places searched; with none given, a general wording fills the sentence.
    case TInitReason::ToolkitMissing:
      return {kExitFailed, "the toolkit library DRVX40.DLL is missing: it was looked for in " +
                               (failure.detail.empty() ? std::string("the program's folder and the system folder")
                                                       : failure.detail) +
                               "; put the toolkit's (or the simulator's) DRVX40.DLL beside the program"};
    case TInitReason::DeviceFileRefused:
      return {kExitFailed, "the simulator refused card " + n + "'s device file: " + failure.detail +
                               " (vornaterm --check-device FILE checks a file)"};
    // The example in the hint carries the card's own number: for card 42 it reads
    // DRVXSIM_CARDS=0,42.
    case TInitReason::NoSuchCard:
      return {kExitFailed, "there is no card " + n +
                               ": vornaterm --list shows the cards there are (the simulator's are named by "
                               "DRVXSIM_CARDS, e.g. DRVXSIM_CARDS=0," + n + ")"};
    // Leaves the switch for the general answer below. There is no default label, so a compiler can
    // warn when a new reason has no case.
    case TInitReason::Other: break;
  }
  return unreachable;
}

// Only a timeout depends on replyTimeoutMs: with 500 the hint says "no reply within 500 ms" and
// the code is kExitNoAnswer, while 0, a built-in's wait for data, gives kExitFailed.
Diagnosis DiagnoseCommandFailure(FailureKind kind, std::int32_t replyTimeoutMs) {
  switch (kind) {
    case FailureKind::kTimeout:
      if (replyTimeoutMs <= 0) return {kExitFailed, "the card did not hand over its data in time: is its firmware running?"};
      return {kExitNoAnswer, "no reply within " + std::to_string(replyTimeoutMs) + " ms (a longer --timeout may help)"};
    case FailureKind::kRead: return {kExitFailed, "the card's memory could not be read"};
    case FailureKind::kWrite: return {kExitFailed, "the command did not reach the card"};
    case FailureKind::kOther: break;
  }
  // An empty hint makes ErrorLine leave out the " -- " part.
  return {kExitFailed, ""};
}

// Compares ranks, since the codes' own numbers are not in order of gravity: Worst(1, 2) ranks them
// 2 and 1 and returns 1, a failed command over bad usage. On equal ranks a is returned.
int Worst(int a, int b) {
  const auto rank = [](int code) {
    switch (code) {
      case kExitOk: return 0;
      case kExitUsage: return 1;
      case kExitFailed: return 2;
      case kExitNoAnswer: return 3;
      default: return 4;  // Ctrl-C, or anything unforeseen
    }
  };
  return rank(b) > rank(a) ? b : a;
}

std::string QuoteCommand(const std::string& command) {
  constexpr std::size_t kShown = 40;
  // Shown as card lines are: control bytes and bytes above 0x7E as \xNN.
  using cardlines::DisplayLine;
  // The cut is made before escaping, so it never splits a \xNN, and the 40 counts the command's
  // bytes, not the characters shown. A command of exactly 40 is given whole; one of 41 loses its
  // last byte and gets the dots.
  return "\"" + (command.size() > kShown ? DisplayLine(command.substr(0, kShown)) + "...\"" : DisplayLine(command) + "\"");
}

// Only message is put on one line here; context and hint go in as they are, so callers must pass
// them without line breaks.
std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis) {
  std::string line = "vornaterm: " + context + ": " + OneLine(message);
  if (!diagnosis.hint.empty()) line += " -- " + diagnosis.hint;
  return line;
}

}  // namespace vornaterm

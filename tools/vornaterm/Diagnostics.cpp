// Failure reports of vornaterm (see Diagnostics.h). The interface's messages
// are matched by their fixed texts.
#include "Diagnostics.h"

namespace vornaterm {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

Diagnosis DiagnoseOpenFailure(const std::string& message, std::uint16_t card) {
  const std::string n = std::to_string(card);
  if (Contains(message, "does not respond")) {
    return {kExitNoAnswer, "card " + n +
                               " was opened but its firmware did not answer the version query: check that the card is "
                               "powered and running, then try again"};
  }
  if (Contains(message, "Failed to create mutex")) {
    return {kExitFailed, "another program (or another vornaterm) has card " + n + " open: close it and try again"};
  }
  if (Contains(message, "DriverX is not configured")) {
    return {kExitFailed,
            "run VornaSetup.exe first to install the driver (with the simulator, DRVXSIM_CONFIGURED=1 will do for a "
            "demo)"};
  }
  if (Contains(message, "Device configuration failed")) {
    return {kExitFailed, "the driver refused the card's device class: run VornaSetup.exe again"};
  }
  if (Contains(message, "Unable to create")) {
    return {kExitFailed, "is there a card " + n + " in this machine? Install its driver, restart and try again"};
  }
  if (Contains(message, "PITA-2") || Contains(message, "HwGetResources") || Contains(message, "DPRAM")) {
    return {kExitFailed, "the driver could not reach card " + n + ": restart the machine, or reinstall with VornaSetup.exe"};
  }
  return {kExitFailed, ""};
}

Diagnosis DiagnoseCommandFailure(const std::string& message, std::int32_t timeoutMs) {
  if (Contains(message, "Timeout read")) {
    return {kExitNoAnswer, "no reply within " + std::to_string(timeoutMs) + " ms (a longer --timeout may help)"};
  }
  if (Contains(message, "refused")) {
    return {kExitFailed, "a command holds at most " + std::to_string(kTypedCommandMax) +
                             " characters (vornaterm adds the carriage return)"};
  }
  if (Contains(message, "PCI read error") || Contains(message, "PCI write error")) {
    return {kExitFailed, "the card's memory could not be reached"};
  }
  return {kExitFailed, ""};
}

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
  return "\"" + (command.size() > kShown ? command.substr(0, kShown) + "...\"" : command + "\"");
}

std::string ErrorLine(const std::string& context, const std::string& message, const Diagnosis& diagnosis) {
  std::string line = "vornaterm: " + context + ": " + OneLine(message);
  if (!diagnosis.hint.empty()) line += " -- " + diagnosis.hint;
  return line;
}

}  // namespace vornaterm

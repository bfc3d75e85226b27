// Display form of card lines and the command length check (see LineText.h).
#include "LineText.h"

#include <cstdio>

namespace cardlines {

// Turns card lines and messages into text fit for a single displayed line, and words the refusal
// of a command that is too long.
std::string DisplayLine(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal \x41 shows as \x5Cx41 and cannot pass for an
    // escape.
    if (byte < 0x20 || byte > 0x7E || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

std::string OneLine(const std::string& message) {
  std::string line;
  bool inBreak = false;
  for (const char c : message) {
    if (c == '\r' || c == '\n') {
      inBreak = true;
      continue;
    }
    // The blank waits for a following character, so breaks at either end leave none.
    if (inBreak && !line.empty()) line.push_back(' ');
    inBreak = false;
    line.push_back(c);
  }
  return line;
}

std::string CheckCommandLength(const std::string& command) {
  if (command.size() <= kTypedCommandMax) return "";
  return "command of " + std::to_string(command.size()) + " characters refused: the card takes at most " +
         std::to_string(kTypedCommandMax);
}

}  // namespace cardlines

// Display form of card lines (see LineText.h).
#include "LineText.h"

#include <cstdio>

namespace vornaterm {

std::string DisplayLine(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, to \x5C, so that a shown \x07 always stands for one byte
    // and never for four characters the card sent.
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

}  // namespace vornaterm

// Environment settings and list parsing (see Environment.h).
#include "Environment.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

namespace drvxsim {

// Reads settings from the process environment and turns their text into switches, bounded numbers
// and lists. EnvFlag and EnvNumber fetch the text through EnvText, take unset and empty alike as
// the fallback, and word a refusal through RefusedSetting. ParseCardList works on the items
// SplitList yields. Nothing is kept between calls.
bool EnvText(const char* name, std::string& value) {
  std::vector<char> buffer(256);
  for (;;) {
    // A variable set to "" also returns 0, and a successful call need not clear the last error; a
    // stale ERROR_ENVVAR_NOT_FOUND would then make it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    // On success n leaves out the 0 byte, so it is below the size; otherwise the loop reads again,
    // as the value may have grown meanwhile.
    if (n < buffer.size()) {
      value.assign(buffer.data(), n);
      return true;
    }
    buffer.resize(n + 1);  // n: the size needed, its 0 byte included
  }
}

std::string RefusedSetting(const char* name, const std::string& value, const std::string& takes,
                           const std::string& fallback) {
  const std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
  return std::string(name) + "=\"" + shown + "\" refused: " + takes + "; " + fallback + " holds";
}

namespace {

void Refuse(Problems* problems, const char* name, const std::string& value, const std::string& takes,
            const std::string& fallback) {
  if (problems != nullptr) problems->push_back(RefusedSetting(name, value, takes, fallback));
}

}  // namespace

bool EnvFlag(const char* name, bool fallback, Problems* problems) {
  std::string text;
  if (!EnvText(name, text) || text.empty()) return fallback;
  for (const char* yes : {"1", "true", "on", "yes"}) {
    if (text == yes) return true;
  }
  for (const char* no : {"0", "false", "off", "no"}) {
    if (text == no) return false;
  }
  Refuse(problems, name, text, "it takes 1 or 0 (true/false, on/off, yes/no)",
         std::string("the default ") + (fallback ? "1" : "0"));
  return fallback;
}

int EnvNumber(const char* name, int fallback, int lo, int hi, Problems* problems) {
  std::string text;
  if (!EnvText(name, text) || text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // strtoll skips leading blanks and takes a plus sign, so the character check is what refuses "
  // 5" and "+5"; *end refuses "5-", errno an overflow.
  if (errno == 0 && end != nullptr && *end == '\0' && text.find_first_not_of("0123456789-") == std::string::npos &&
      v >= lo && v <= hi) {
    return static_cast<int>(v);
  }
  Refuse(problems, name, text,
         "it takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
         "the default " + std::to_string(fallback));
  return fallback;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::string::size_type begin = 0;
  while (begin <= text.size()) {
    std::string::size_type end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(begin, end - begin);
    const auto first = item.find_first_not_of(" \t");
    const auto last = item.find_last_not_of(" \t");
    if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
    begin = end + 1;
  }
  return items;
}

bool ParseCardList(const std::string& text, std::vector<int>& cards) {
  std::vector<int> parsed;
  for (const std::string& item : SplitList(text)) {
    if (item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    const int n = std::atoi(item.c_str());
    if (n > 65535) return false;
    parsed.push_back(n);
  }
  // Assigned only after every item has passed, so a refused list leaves the caller's cards as they
  // were; an empty text succeeds with no cards.
  cards = std::move(parsed);
  return true;
}

}  // namespace drvxsim

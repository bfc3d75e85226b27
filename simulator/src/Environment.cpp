// Environment settings and list parsing (see Environment.h).
#include "Environment.h"

#include <windows.h>

#include <cstdlib>

namespace drvxsim {

bool EnvText(const char* name, std::string& value) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (n >= sizeof buffer) return false;  // longer than any setting we know
  value.assign(buffer, n);
  return true;
}

int EnvInt(const char* name, int fallback) {
  std::string text;
  if (!EnvText(name, text) || text.empty()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return (end != nullptr && *end == '\0') ? static_cast<int>(v) : fallback;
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
  cards = std::move(parsed);
  return true;
}

}  // namespace drvxsim

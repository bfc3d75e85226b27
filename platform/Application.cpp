// Program file name and instance, read from the system on each call.
#include "platform/Application.h"

#include <vector>

namespace plat {

std::string ProgramFileName() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);  // truncated: try with more room
  }
}

HINSTANCE ProgramInstance() noexcept { return GetModuleHandleA(nullptr); }

}  // namespace plat

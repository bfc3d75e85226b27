// AnsiUpperCase over CharUpperBuffA.
#include "platform/AnsiString.h"

#include <windows.h>

namespace plat {

// Converts a copy by explicit length, so an embedded null character doesn't end the conversion.
std::string AnsiUpperCase(const std::string& s) {
  std::string result = s;
  if (!result.empty()) CharUpperBuffA(&result[0], static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace plat

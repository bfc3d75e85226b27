// The copy of a line into a caller's buffer.
#include "capi/LineOut.h"

#include <cstring>

#include "capi/Guard.h"
#include "capi/vornapci.h"

namespace capi {

int CopyLineOut(const std::string& line, char* buf, std::uint32_t size, std::uint32_t* needed, const char* function) {
  // Counts the terminating 0: a line of 33 characters needs 34 bytes.
  const auto need = static_cast<std::uint32_t>(line.size() + 1);
  if (needed != nullptr) *needed = need;
  // The length comes from the string, so a 0 byte inside the line is copied like any other.
  if (buf != nullptr && size >= need) {
    std::memcpy(buf, line.data(), line.size());
    buf[line.size()] = '\0';
    return VPCI_OK;
  }
  // With need 34 and size 10, nine characters and a 0 are written; size 1 gives "".
  if (buf != nullptr && size > 0) {
    std::memcpy(buf, line.data(), size - 1);
    buf[size - 1] = '\0';
  }
  return Fail(VPCI_ERROR_BUFFER_TOO_SMALL, std::string(function) + ": the line needs " + std::to_string(need) +
                                               " bytes, the buffer holds " + std::to_string(buf != nullptr ? size : 0) +
                                               "; it is kept for the next call");
}

}  // namespace capi

// The per-thread message: a fixed buffer in thread-local storage.
#include "capi/LastError.h"

#include <algorithm>
#include <cstring>

namespace capi {

namespace {
// Holds a terminated text at all times, so a thread that has never failed reads "".
thread_local char tlsMessage[kLastErrorCapacity] = "";
}

void ClearLastError() noexcept { tlsMessage[0] = '\0'; }

void SetLastErrorText(const char* text) noexcept {
  if (text == nullptr) text = "";
  // Counts bytes: of the 512, at most 511 hold text, which leaves room for the terminating 0.
  const std::size_t length = std::min(std::strlen(text), kLastErrorCapacity - 1);
  std::memcpy(tlsMessage, text, length);
  tlsMessage[length] = '\0';
}

void SetLastErrorText(const std::string& text) noexcept { SetLastErrorText(text.c_str()); }

const char* LastErrorText() noexcept { return tlsMessage; }

}  // namespace capi

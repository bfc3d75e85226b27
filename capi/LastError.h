// The per-thread message of the last failed call (vpci_last_error).
//
// Threads: each thread has its own message, so no lock is needed; the text
// lives in thread-local storage of a fixed size (trivially destructible, so
// nothing runs at thread or process end) and stays valid until the thread's
// next call into the library.
#pragma once

#include <string>

namespace capi {

// Longest message kept; a longer one is cut at a character boundary.
constexpr std::size_t kLastErrorCapacity = 512;

void ClearLastError() noexcept;
void SetLastErrorText(const std::string& text) noexcept;
void SetLastErrorText(const char* text) noexcept;
const char* LastErrorText() noexcept;

}  // namespace capi

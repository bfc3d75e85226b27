// Lines handed out through callers' buffers: (buf, size, needed) as the
// header describes it.
//
// Threads: touches only its arguments and the calling thread's message.
#pragma once

#include <cstdint>
#include <string>

namespace capi {

// Copies `line` and its terminating 0 into (buf, size) and sets *needed
// (when not null) to line length + 1: VPCI_OK. A buffer that is too small,
// or none, gets a terminated prefix where size > 0, and the call returns
// VPCI_ERROR_BUFFER_TOO_SMALL with a message naming `function`; the caller
// keeps the line.
int CopyLineOut(const std::string& line, char* buf, std::uint32_t size, std::uint32_t* needed, const char* function);

}  // namespace capi

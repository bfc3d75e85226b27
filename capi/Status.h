// Status codes: their names and short texts, and the code a failure of the
// card library stands for. Pure functions over constant tables; any thread.
#pragma once

#include <exception>
#include <string>

namespace capi {

const char* StatusName(int status) noexcept;
const char* StatusText(int status) noexcept;

// A failure turned into a status code and the message that goes with it.
struct Failure {
  int status;
  std::string message;
};

// Classifies a caught exception: the card library's exceptions by their kind
// (a read that timed out by its fixed text), everything else as an internal
// fault. Never throws.
Failure FailureOf(const std::exception_ptr& error) noexcept;

// Whether a read failure's text is one of the card library's time-outs (the
// line and answer waits, the data and counter block waits).
bool IsTimeoutText(const char* text) noexcept;

}  // namespace capi

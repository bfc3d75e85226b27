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

// Classifies a caught exception: the card library's exceptions by their
// kind, everything else as an internal fault. The message is the card
// library's own text, followed by a hint where the failure's reason is one
// the user can mend (a driver not configured). Never throws.
Failure FailureOf(const std::exception_ptr& error) noexcept;

}  // namespace capi

// The platform's exception classes: a base exception that carries a message
// text (and a help context, kept for callers that use one), and EAbort, the
// silent exception that marks a wait the user or another thread aborted.
// Plain value types: no threads or locks involved.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message, int helpContext = 0)
      : std::runtime_error(message), helpContext_(helpContext) {}

  std::string Message() const { return what(); }
  int HelpContext() const noexcept { return helpContext_; }

private:
  int helpContext_;
};

// Raised when a wait is aborted on purpose; callers treat it as a quiet
// cancellation, not as an error to report.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(const std::string& message) : Exception(message) {}
};

}  // namespace plat

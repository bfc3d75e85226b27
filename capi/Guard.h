// The frame of every exported function that can fail: no C++ exception
// leaves the DLL, and the last-error message is empty when the call
// succeeds (a callback it ran may have failed a call of its own).
//
// Threads: touches only the calling thread's message.
#pragma once

#include <exception>
#include <string>

#include "capi/LastError.h"
#include "capi/Status.h"
#include "capi/vornapci.h"

namespace capi {

// Sets this thread's message and returns `status`, for failures the library
// finds itself (bad arguments, closed handles).
inline int Fail(int status, const std::string& message) noexcept {
  SetLastErrorText(message);
  return status;
}

// Runs `body` (which returns a status code) and turns whatever it throws into
// a status code and this thread's message.
template <class Body>
int Guarded(Body&& body) noexcept {
  ClearLastError();
  try {
    const int status = body();
    if (status == VPCI_OK) ClearLastError();
    return status;
  } catch (...) {
    const Failure failure = FailureOf(std::current_exception());
    SetLastErrorText(failure.message);
    return failure.status;
  }
}

}  // namespace capi

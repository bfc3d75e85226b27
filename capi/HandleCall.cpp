// Entering calls on handles, and the refusal messages.
#include "capi/HandleCall.h"

#include <cstdio>
#include <string>

#include "capi/CallbackStack.h"
#include "capi/Guard.h"

namespace capi {

// Enters the call in the handle table first, so the session outlives this object. An operation
// refused inside a callback has been entered too, and its count is given back when the object
// ends.
HandleCall::HandleCall(vpci_handle handle, CallKind kind, const char* function)
    : call_(HandleTable::Instance().Enter(handle)) {
  if (!call_) {
    char text[32];
    // Padded to eight digits: handle 0x1001 reads 0x00001001.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(handle));
    refusal_ = Fail(VPCI_ERROR_HANDLE,
                    std::string(function) + ": handle " + text + " is not open (closed, stale or never opened)");
  } else if (kind == CallKind::kOperation && CallbackFrame::Running(&call_.Session())) {
    refusal_ = Fail(VPCI_ERROR_ARGUMENT, std::string(function) +
                                             ": not allowed from within a callback of the same handle (at any depth "
                                             "on this thread)");
  }
}

}  // namespace capi

// The way into a handle for an exported function: enters the call in the
// handle table, or refuses it with the message that says why (a handle that
// is not open; an operation on the handle from within one of its callbacks,
// however deeply nested on the calling thread).
//
// Threads: the calling thread's; the table guards the rest.
#pragma once

#include "capi/HandleTable.h"
#include "capi/vornapci.h"

namespace capi {

enum class CallKind {
  kOperation,  // works the card: refused from within the handle's own callbacks
  kSetting,    // abort, time-outs, callbacks: allowed there too
};

class HandleCall {
public:
  HandleCall(vpci_handle handle, CallKind kind, const char* function);
  // VPCI_OK when the call was entered; otherwise the code, with this
  // thread's message set.
  int Refusal() const noexcept { return refusal_; }
  CardSession& Session() const noexcept { return call_.Session(); }

private:
  HandleTable::Call call_;
  int refusal_ = VPCI_OK;
};

}  // namespace capi

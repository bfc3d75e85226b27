// Exports: opening and closing a card, its settings, abort, clearing and
// resetting, and the callbacks. Any thread (see vornapci.h).
#include <memory>
#include <string>

#include "capi/Guard.h"
#include "capi/HandleCall.h"
#include "capi/HandleTable.h"
#include "capi/Toolkit.h"
#include "capi/vornapci.h"

using namespace capi;

extern "C" {

int VPCI_CALL vpci_open(uint32_t card, vpci_handle* handle) {
  return Guarded([&]() -> int {
    if (handle == nullptr) return Fail(VPCI_ERROR_ARGUMENT, "vpci_open: handle is NULL");
    *handle = VPCI_INVALID_HANDLE;
    if (card > VPCI_CARD_MAX) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_open: card number " + std::to_string(card) + " is above " +
                                           std::to_string(VPCI_CARD_MAX));
    }
    if (!ToolkitLoaded()) return Fail(VPCI_ERROR_NO_TOOLKIT, kNoToolkitText);
    auto session = std::make_unique<CardSession>(static_cast<std::uint16_t>(card));
    const vpci_handle opened = HandleTable::Instance().Add(session);
    if (opened == VPCI_INVALID_HANDLE) {
      return Fail(VPCI_ERROR_INTERNAL, "vpci_open: too many open handles (at most " +
                                           std::to_string(HandleTable::kMaxSlots) + ")");
    }
    *handle = opened;
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_close(vpci_handle handle) {
  return Guarded([&]() -> int {
    if (handle == VPCI_INVALID_HANDLE) return VPCI_OK;
    switch (HandleTable::Instance().Close(handle)) {
      case HandleTable::CloseResult::kClosed:
        return VPCI_OK;
      case HandleTable::CloseResult::kFromOwnCallback:
        return Fail(VPCI_ERROR_ARGUMENT, "vpci_close: not allowed from within a callback of the same handle");
      case HandleTable::CloseResult::kNotOpen:
        break;
    }
    return Fail(VPCI_ERROR_HANDLE, "vpci_close: the handle is not open (closed, stale or never opened)");
  });
}

int VPCI_CALL vpci_abort(vpci_handle handle) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_abort");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    call.Session().Card().Abort();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_clear_input(vpci_handle handle) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_clear_input");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    CardSession& session = call.Session();
    session.KeptLines().Clear();
    session.KeptAnswers().Clear();
    session.Card().ClearInput();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_reset(vpci_handle handle) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_reset");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    CardSession& session = call.Session();
    session.KeptLines().Clear();
    session.KeptAnswers().Clear();
    session.Card().Reset(0);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_timeout(vpci_handle handle, uint32_t milliseconds) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_timeout");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (milliseconds > VPCI_TIMEOUT_MAX && milliseconds != VPCI_TIMEOUT_FOREVER) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_timeout: " + std::to_string(milliseconds) +
                                           " ms is neither at most VPCI_TIMEOUT_MAX nor VPCI_TIMEOUT_FOREVER");
    }
    call.Session().SetTimeout(milliseconds);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_get_timeout(vpci_handle handle, uint32_t* milliseconds) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_get_timeout");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (milliseconds == nullptr) return Fail(VPCI_ERROR_ARGUMENT, "vpci_get_timeout: milliseconds is NULL");
    *milliseconds = call.Session().Timeout();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_poll_interval(vpci_handle handle, uint32_t milliseconds) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_poll_interval");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (milliseconds > VPCI_POLL_INTERVAL_MAX) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_poll_interval: " + std::to_string(milliseconds) +
                                           " ms is above " + std::to_string(VPCI_POLL_INTERVAL_MAX));
    }
    call.Session().Card().FPollInterval = static_cast<std::int32_t>(milliseconds);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_get_poll_interval(vpci_handle handle, uint32_t* milliseconds) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_get_poll_interval");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (milliseconds == nullptr) return Fail(VPCI_ERROR_ARGUMENT, "vpci_get_poll_interval: milliseconds is NULL");
    *milliseconds = static_cast<std::uint32_t>(call.Session().Card().FPollInterval.load());
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_priority(vpci_handle handle, int32_t priority) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_set_priority");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (priority < -15 || priority > 15) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_priority: " + std::to_string(priority) + " is outside -15 to 15");
    }
    call.Session().Card().SetPriority(priority);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_trace_callback(vpci_handle handle, vpci_trace_callback callback, void* user) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_trace_callback");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    call.Session().SetTrace(callback, user);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_wake_handle(vpci_handle handle, void* wake_handle, vpci_wake_callback callback, void* user) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_wake_handle");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    call.Session().SetWake(wake_handle, callback, user);
    return VPCI_OK;
  });
}

}  // extern "C"

// Exports: opening and closing a card, its settings, abort, clearing and
// resetting, and the callbacks. Any thread (see vornapci.h).
#include <cstdio>
#include <memory>
#include <string>

#include "capi/Guard.h"
#include "capi/HandleCall.h"
#include "capi/HandleTable.h"
#include "capi/ModulePin.h"
#include "capi/Toolkit.h"
#include "capi/vornapci.h"

using namespace capi;

namespace {

// Both clears wait with this one; the pause belongs to vpci_reset alone, which therefore asks the
// inbox for 500 ms and then for another 100 ms.
constexpr std::uint32_t kClearSettleMs = 100;
constexpr std::uint32_t kResetPauseMs = 500;

// The handle was good when the call entered and was closed while it waited, so the code is
// VPCI_ERROR_ABORTED and not VPCI_ERROR_HANDLE. The text matches the one
// CardSession::CheckNotClosing throws.
int ClosedMeanwhile() { return Fail(VPCI_ERROR_ABORTED, "Operation aborted: the handle was closed"); }

// For message texts: at least eight hex digits, so 65538 gives 0x00010002.
std::string HandleText(vpci_handle handle) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(handle));
  return text;
}

// Common body of both opens; `function` only prefixes the error texts. The out handle is
// invalidated before the remaining checks and receives a real value only on kOpened, so a refusal
// or an exception from the card's opening leaves VPCI_INVALID_HANDLE behind.
int OpenCard(uint32_t card, const CardSession::Settings& settings, vpci_handle* handle, const char* function) {
  if (handle == nullptr) return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": handle is NULL");
  *handle = VPCI_INVALID_HANDLE;
  // Must test the 32-bit value before it is narrowed to 16 bits below: narrowed first, 65537 would
  // become 1 and open a different card.
  if (card > VPCI_CARD_MAX) {
    return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": card number " + std::to_string(card) +
                                         " is above " + std::to_string(VPCI_CARD_MAX));
  }
  // Comes before the pin, so that a refusal for a missing toolkit does not leave the module
  // pinned.
  if (!ToolkitLoaded()) return Fail(VPCI_ERROR_NO_TOOLKIT, kNoToolkitText);
  // From now on threads of this module may run while the program believes
  // it has unloaded it.
  PinThisModule();
  const auto number = static_cast<std::uint16_t>(card);
  vpci_handle opened = VPCI_INVALID_HANDLE;
  // The lambda captures locals by reference, so it is valid only during this call. A card that
  // fails to open is not one of the results below: the CardSession constructor throws, and the
  // exception passes through here to the Guarded wrapper of the export.
  switch (HandleTable::Instance().Open(
      number, [&] { return std::make_unique<CardSession>(number, settings); }, opened)) {
    case HandleTable::OpenResult::kOpened:
      *handle = opened;
      return VPCI_OK;
    case HandleTable::OpenResult::kAlreadyOpen:
      // `opened` can hold the existing handle here. It goes into the text only, never into
      // *handle, so a caller cannot mistake it for a handle of its own. When it is invalid the
      // bracketed part is left out.
      return Fail(VPCI_ERROR_ALREADY_OPEN,
                  std::string(function) + ": card " + std::to_string(card) + " is open in this process already" +
                      (opened != VPCI_INVALID_HANDLE ? " (handle " + HandleText(opened) + ")" : std::string()) +
                      ": use that handle, or close it first");
    case HandleTable::OpenResult::kTableFull:
      break;
  }
  return Fail(VPCI_ERROR_INTERNAL, std::string(function) + ": too many open handles (at most " +
                                       std::to_string(HandleTable::kMaxSlots) + ")");
}

// The settings `options` asks for; otherwise the refusal naming the field.
int ReadOptions(const vpci_open_options& options, CardSession::Settings& settings) {
  // Tested first, because the offsets of the other fields mean something only if the caller was
  // built with the same structure. The match is exact: neither a smaller nor a larger size is
  // accepted.
  if (options.size != sizeof(vpci_open_options)) {
    return Fail(VPCI_ERROR_ARGUMENT, "vpci_open_ex: options->size is " + std::to_string(options.size) +
                                         ", not sizeof(vpci_open_options) (" +
                                         std::to_string(sizeof(vpci_open_options)) + ")");
  }
  switch (options.service) {
    case VPCI_SERVICE_AUTO: settings.service = TServiceMode::Auto; break;
    case VPCI_SERVICE_POLLING: settings.service = TServiceMode::Polling; break;
    case VPCI_SERVICE_INTERRUPT: settings.service = TServiceMode::Interrupt; break;
    default:
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_open_ex: options->service " + std::to_string(options.service) +
                                           " is none of VPCI_SERVICE_AUTO, _POLLING and _INTERRUPT");
  }
  // VPCI_TIMEOUT_FOREVER is excepted by name from the upper limit. There is no lower limit, so 0
  // passes.
  if (options.timeout > VPCI_TIMEOUT_MAX && options.timeout != VPCI_TIMEOUT_FOREVER) {
    return Fail(VPCI_ERROR_ARGUMENT, "vpci_open_ex: options->timeout " + std::to_string(options.timeout) +
                                         " ms is neither at most VPCI_TIMEOUT_MAX nor VPCI_TIMEOUT_FOREVER");
  }
  if (options.poll_interval < VPCI_POLL_INTERVAL_MIN || options.poll_interval > VPCI_POLL_INTERVAL_MAX) {
    return Fail(VPCI_ERROR_ARGUMENT, "vpci_open_ex: options->poll_interval " + std::to_string(options.poll_interval) +
                                         " ms is outside " + std::to_string(VPCI_POLL_INTERVAL_MIN) + " to " +
                                         std::to_string(VPCI_POLL_INTERVAL_MAX));
  }
  // The trace callback travels with the settings so that it is in place before the card is opened.
  // Traces raised during the opening run on the session's owner thread, not on the thread that
  // called vpci_open_ex, and before the caller has a handle.
  settings.timeoutMs = options.timeout;
  settings.pollIntervalMs = options.poll_interval;
  settings.trace = options.trace;
  settings.traceUser = options.trace_user;
  return VPCI_OK;
}

}  // namespace

extern "C" {

// Default settings: automatic service mode, 500 ms time-out, 10 ms poll interval, no trace
// callback.
int VPCI_CALL vpci_open(uint32_t card, vpci_handle* handle) {
  return Guarded([&]() -> int { return OpenCard(card, CardSession::Settings(), handle, "vpci_open"); });
}

int VPCI_CALL vpci_open_ex(uint32_t card, const vpci_open_options* options, vpci_handle* handle) {
  return Guarded([&]() -> int {
    // Done here as well as in OpenCard, because refused options return before OpenCard is reached.
    // A NULL handle is left for OpenCard to refuse, so bad options are reported ahead of it.
    if (handle != nullptr) *handle = VPCI_INVALID_HANDLE;
    CardSession::Settings settings;
    // NULL options keep the defaults, which makes the call equal to vpci_open.
    if (options != nullptr) {
      // Relies on VPCI_OK being zero: any other value is the refusal, already recorded by Fail.
      if (const int refused = ReadOptions(*options, settings)) return refused;
    }
    return OpenCard(card, settings, handle, "vpci_open_ex");
  });
}

int VPCI_CALL vpci_close(vpci_handle handle) {
  return Guarded([&]() -> int {
    // Closing the invalid handle succeeds without touching the table, so a caller may close
    // whatever a failed open left in its variable.
    if (handle == VPCI_INVALID_HANDLE) return VPCI_OK;
    switch (HandleTable::Instance().Close(handle)) {
      case HandleTable::CloseResult::kClosed:
      // A pending close counts as success too; the return value does not tell the two apart.
      case HandleTable::CloseResult::kPending:
        return VPCI_OK;
      // The call that runs the callback is still inside the session, and a session may be
      // destroyed only when no caller is.
      case HandleTable::CloseResult::kFromOwnCallback:
        return Fail(VPCI_ERROR_ARGUMENT, "vpci_close: not allowed from within a callback of the same handle");
      // This result and the two after it share one error code; only the text says whether the card
      // is free, still being closed, or was not open under this handle.
      case HandleTable::CloseResult::kClosedElsewhere:
        return Fail(VPCI_ERROR_HANDLE, "vpci_close: the handle was closed by another call meanwhile; the card is free");
      case HandleTable::CloseResult::kClosingElsewhere:
        return Fail(VPCI_ERROR_HANDLE, "vpci_close: another call is closing the handle; the close is in progress");
      case HandleTable::CloseResult::kNotOpen:
        break;
    }
    return Fail(VPCI_ERROR_HANDLE, "vpci_close: the handle is not open (closed, stale or never opened)");
  });
}

int VPCI_CALL vpci_abort(vpci_handle handle) {
  return Guarded([&]() -> int {
    // The pattern of the exports below: the HandleCall stays a named local to the end of the body,
    // since it stands for this caller's presence in the session, and Session() is used only after
    // Refusal() has returned VPCI_OK.
    const HandleCall call(handle, CallKind::kSetting, "vpci_abort");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // Acts on the inbox alone. The card's own shutdown is sticky and would end the listener, so it
    // is kept for closing.
    call.Session().Lines().Abort();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_clear_input(vpci_handle handle) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_clear_input");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // Only a close during the wait is an error; every other outcome counts as cleared.
    if (call.Session().Lines().Clear(kClearSettleMs) == Inbox::Outcome::kClosed) return ClosedMeanwhile();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_reset(vpci_handle handle) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_reset");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // The pause comes first because the listener keeps putting lines into the inbox meanwhile; the
    // clear after it deals with those as well. In the opposite order they would be left for the
    // next reader. A close during either step ends the reset.
    Inbox& lines = call.Session().Lines();
    if (lines.Pause(kResetPauseMs) == Inbox::Outcome::kClosed) return ClosedMeanwhile();
    if (lines.Clear(kClearSettleMs) == Inbox::Outcome::kClosed) return ClosedMeanwhile();
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_timeout(vpci_handle handle, uint32_t milliseconds) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_timeout");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // The same rule as for the open options. The handle is checked before the value, so a bad
    // handle is reported even when the value is bad too.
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
    if (milliseconds < VPCI_POLL_INTERVAL_MIN || milliseconds > VPCI_POLL_INTERVAL_MAX) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_poll_interval: " + std::to_string(milliseconds) + " ms is outside " +
                                           std::to_string(VPCI_POLL_INTERVAL_MIN) + " to " +
                                           std::to_string(VPCI_POLL_INTERVAL_MAX) +
                                           " (0 would keep a processor busy for as long as the card is open)");
    }
    // Set directly on the card object without a session lock; the field is atomic, and
    // vpci_get_poll_interval loads the same one.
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
    // The range check alone is not enough: 5 passes it, yet the system can still refuse it,
    // depending on the priority class of the process.
    if (!call.Session().Card().SetReaderPriority(priority)) {
      return Fail(VPCI_ERROR_ARGUMENT, "vpci_set_priority: the system refused priority " + std::to_string(priority) +
                                           " (error " + std::to_string(GetLastError()) +
                                           "); in the normal priority classes only -15, -2 to 2 and 15 are valid");
    }
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_get_service(vpci_handle handle, uint32_t* service) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_get_service");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (service == nullptr) return Fail(VPCI_ERROR_ARGUMENT, "vpci_get_service: service is NULL");
    *service = call.Session().Card().InterruptMode() ? VPCI_SERVICE_INTERRUPT : VPCI_SERVICE_POLLING;
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_trace_callback(vpci_handle handle, vpci_trace_callback callback, void* user) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_trace_callback");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // NULL turns tracing off. Callback and user pointer are replaced together under a lock, but
    // the callback runs outside it, so a trace already under way on another thread may still use
    // the old pair after this returns; the old user data must outlive it.
    call.Session().SetTrace(callback, user);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_set_wake_handle(vpci_handle handle, void* wake_handle, vpci_wake_callback callback, void* user) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kSetting, "vpci_set_wake_handle");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    // An answer wait takes the wake handle when it begins but looks the callback up when it fires.
    // A change during a wait therefore leaves that wait on the old handle while the new callback
    // is called.
    call.Session().SetWake(wake_handle, callback, user);
    return VPCI_OK;
  });
}

}  // extern "C"

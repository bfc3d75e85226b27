// The status tables and the classification of the card library's exceptions.
#include "capi/Status.h"

#include <new>

#include "capi/vornapci.h"
#include "iface/If_PCIt.h"

namespace capi {

namespace {

struct StatusEntry {
  int status;
  const char* name;
  const char* text;
};

// A code added to the header needs a row here too, or the lookups report it as unknown. The texts
// are literals, so the pointers handed out stay valid.
constexpr StatusEntry kStatuses[] = {
    {VPCI_OK, "VPCI_OK", "success"},
    {VPCI_ERROR_ARGUMENT, "VPCI_ERROR_ARGUMENT", "bad argument"},
    {VPCI_ERROR_HANDLE, "VPCI_ERROR_HANDLE", "invalid or closed handle"},
    {VPCI_ERROR_BUFFER_TOO_SMALL, "VPCI_ERROR_BUFFER_TOO_SMALL", "buffer too small"},
    {VPCI_ERROR_TIMEOUT, "VPCI_ERROR_TIMEOUT", "time-out"},
    {VPCI_ERROR_ABORTED, "VPCI_ERROR_ABORTED", "aborted"},
    {VPCI_ERROR_INIT, "VPCI_ERROR_INIT", "driver set-up or opening the card failed"},
    {VPCI_ERROR_READ, "VPCI_ERROR_READ", "reading the card failed"},
    {VPCI_ERROR_WRITE, "VPCI_ERROR_WRITE", "writing the card failed"},
    {VPCI_ERROR_NO_TOOLKIT, "VPCI_ERROR_NO_TOOLKIT", "driver toolkit DRVX40.DLL not found"},
    {VPCI_ERROR_INTERNAL, "VPCI_ERROR_INTERNAL", "internal error"},
    {VPCI_ERROR_ALREADY_OPEN, "VPCI_ERROR_ALREADY_OPEN", "card already open in this process"},
};

// What to do about a cause the program's user can mend, after the card
// library's own text.
std::string HintFor(TInitReason reason) {
  // The leading space joins the hint to the card library's text; any other reason adds an empty
  // string, which leaves that text unchanged.
  if (reason == TInitReason::NotConfigured) {
    return " (run VornaSetup.exe first to install the driver; with the simulator, DRVXSIM_CONFIGURED=1 will do for "
           "a demo)";
  }
  return std::string();
}

// Matches the exact value, so codes need no order or contiguity: -4 finds the time-out row, while
// 1 or -12 finds none and gives null, which both callers turn into a fixed text.
const StatusEntry* Find(int status) noexcept {
  for (const StatusEntry& entry : kStatuses) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}

}  // namespace

const char* StatusName(int status) noexcept {
  const StatusEntry* entry = Find(status);
  return entry != nullptr ? entry->name : "VPCI_ERROR_UNKNOWN";
}

const char* StatusText(int status) noexcept {
  const StatusEntry* entry = Find(status);
  return entry != nullptr ? entry->text : "unknown status code";
}

// Rethrows the stored exception so that the handlers can sort it by type. `error` must hold an
// exception, since rethrowing a null pointer is undefined.
Failure FailureOf(const std::exception_ptr& error) noexcept {
  try {
    // Two levels, because a handler that throws while it builds its message is not covered by the
    // handlers beside it; only the outer try catches that and keeps the noexcept promise.
    try {
      std::rethrow_exception(error);
    } catch (const EAbort& e) {
      return {VPCI_ERROR_ABORTED, e.what()};
    } catch (const ETimeoutIFACE& e) {
      return {VPCI_ERROR_TIMEOUT, e.what()};
    } catch (const EReadIFACE& e) {
      return {VPCI_ERROR_READ, e.what()};
    } catch (const EWriteIFACE& e) {
      return {VPCI_ERROR_WRITE, e.what()};
    } catch (const EInitIFACE& e) {
      // The one kind whose message can grow: the reason carried by the exception decides whether
      // the hint follows.
      return {VPCI_ERROR_INIT, e.what() + HintFor(e.Reason())};
    } catch (const std::bad_alloc&) {
      // Must stand before std::exception, its base class, which would otherwise take it and give
      // the general message.
      return {VPCI_ERROR_INTERNAL, "Out of memory"};
    } catch (const std::exception& e) {
      return {VPCI_ERROR_INTERNAL, std::string("Internal error: ") + e.what()};
    } catch (...) {
      return {VPCI_ERROR_INTERNAL, "Internal error: an unknown exception"};
    }
  } catch (...) {
    // Building the message itself failed (out of memory).
    return {VPCI_ERROR_INTERNAL, std::string()};
  }
}

}  // namespace capi

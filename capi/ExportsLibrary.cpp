// Exports: the library's version, status texts, the last-error message and
// the driver set-up. Any thread; no state beyond the toolkit binding and the
// calling thread's message.
#include "capi/Guard.h"
#include "capi/LastError.h"
#include "capi/Status.h"
#include "capi/Toolkit.h"
#include "capi/vornapci.h"
#include "iface/If_PCIt.h"

static_assert(VPCI_VERSION_MAJOR == VORNA_VERSION_MAJOR && VPCI_VERSION_MINOR == VORNA_VERSION_MINOR &&
                  VPCI_VERSION_PATCH == VORNA_VERSION_PATCH,
              "vornapci.h and the project disagree about the version");

using namespace capi;

extern "C" {

uint32_t VPCI_CALL vpci_version(void) { return VPCI_VERSION; }

const char* VPCI_CALL vpci_version_string(void) { return VPCI_VERSION_STRING; }

const char* VPCI_CALL vpci_status_name(int status) { return StatusName(status); }

const char* VPCI_CALL vpci_status_text(int status) { return StatusText(status); }

const char* VPCI_CALL vpci_last_error(void) { return LastErrorText(); }

int VPCI_CALL vpci_install_driver(void) {
  return Guarded([]() -> int {
    if (!ToolkitLoaded()) return Fail(VPCI_ERROR_NO_TOOLKIT, kNoToolkitText);
    try {
      TIFACE_PCIT().SetupDriver(true);
    } catch (const EInitIFACE& e) {
      // The installation itself found the driver not configured: the hint
      // to install it first would send the caller round in a circle.
      return Fail(VPCI_ERROR_INIT, e.what());
    }
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_check_driver(void) {
  return Guarded([]() -> int {
    if (!ToolkitLoaded()) return Fail(VPCI_ERROR_NO_TOOLKIT, kNoToolkitText);
    TIFACE_PCIT().SetupDriver(false);
    return VPCI_OK;
  });
}

}  // extern "C"

/* Compiled as strict C89: the public header must stay within it. */
#include "vornapci.h"

int capi_header_compiles_as_c89(void) {
  vpci_handle handle = VPCI_INVALID_HANDLE;
  vpci_trace_callback trace = 0;
  vpci_wake_callback wake = 0;
  return (int)handle + (trace == 0) + (wake == 0) + VPCI_OK;
}

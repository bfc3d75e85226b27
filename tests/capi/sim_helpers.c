/* Helpers of the C interface's tests: the simulated machine, threads, and
 * the failure reports. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "DrvXSim.h"
#include "capi_cases.h"

int capi_fail(capi_report* report, const char* file, int line, const char* what) {
  snprintf(report->text, sizeof report->text, "%s:%d: check failed: %s", file, line, what);
  return 1;
}

int capi_fail_status(capi_report* report, const char* file, int line, const char* call, int got, int expected) {
  snprintf(report->text, sizeof report->text, "%s:%d: %s returned %s, expected %s; last error: \"%s\"", file, line,
           call, vpci_status_name(got), vpci_status_name(expected), vpci_last_error());
  return 1;
}

int capi_keep(int status, char* message, size_t size) {
  snprintf(message, size, "%s", vpci_last_error());
  return status;
}

int capi_use_card(int irq) {
  char card[16];
  if (DrvXSim_Reset() != 1) return 1; /* a device of an earlier case is still connected */
  DrvXSim_ClearFailures();
  if (vpci_install_driver() != VPCI_OK) return 1;
  DrvXSim_SetIrqOffered(CAPI_CARD, irq);
  snprintf(card, sizeof card, "%d", CAPI_CARD);
  return DrvXSim_SetCards(card) == 1 ? 0 : 1;
}

int capi_open_card(int irq, vpci_handle* handle) {
  *handle = VPCI_INVALID_HANDLE;
  if (capi_use_card(irq) != 0) return 1;
  if (vpci_open(CAPI_CARD, handle) != VPCI_OK) return 1;
  return vpci_set_timeout(*handle, 2000) == VPCI_OK ? 0 : 1;
}

HANDLE capi_start(LPTHREAD_START_ROUTINE body, void* arg) { return CreateThread(NULL, 0, body, arg, 0, NULL); }

int capi_join(HANDLE thread) {
  DWORD result;
  if (thread == NULL) return 0;
  result = WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  return result == WAIT_OBJECT_0;
}

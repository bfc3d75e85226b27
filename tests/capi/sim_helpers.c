/* Helpers of the C interface's tests: the simulated machine, threads, and
 * the failure reports. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "DrvXSim.h"
#include "capi_cases.h"

/* The constant 1 lets a case report and fail in a single return statement; text too long for the
   report is cut. */
int capi_fail(capi_report* report, const char* file, int line, const char* what) {
  snprintf(report->text, sizeof report->text, "%s:%d: check failed: %s", file, line, what);
  return 1;
}

int capi_fail_status(capi_report* report, const char* file, int line, const char* call, int got, int expected) {
  snprintf(report->text, sizeof report->text, "%s:%d: %s returned %s, expected %s; last error: \"%s\"", file, line,
           call, vpci_status_name(got), vpci_status_name(expected), vpci_last_error());
  return 1;
}

/* The status argument is evaluated first, so a library call nested there has already run when its
   error text is copied. */
int capi_keep(int status, char* message, size_t size) {
  snprintf(message, size, "%s", vpci_last_error());
  return status;
}

/* Returns 0 on success and 1 on failure, the reverse of the waiting helpers below. */
static int use_cards(int irq, int count) {
  char cards[32];
  if (DrvXSim_Reset() != 1) return 1; /* a device of an earlier case is still connected */
  DrvXSim_ClearFailures();
  if (vpci_install_driver() != VPCI_OK) return 1;
  /* Both cards get the setting, even when count lists just one. */
  DrvXSim_SetIrqOffered(CAPI_CARD, irq);
  DrvXSim_SetIrqOffered(CAPI_CARD + 1, irq);
  if (count == 1) {
    snprintf(cards, sizeof cards, "%d", CAPI_CARD);
  } else {
    snprintf(cards, sizeof cards, "%d,%d", CAPI_CARD, CAPI_CARD + 1);
  }
  return DrvXSim_SetCards(cards) == 1 ? 0 : 1;
}

int capi_use_card(int irq) { return use_cards(irq, 1); }

int capi_use_two_cards(int irq) { return use_cards(irq, 2); }

/* Polls until the card settles (1) or about five seconds pass (0); with taken 0 the semaphore is
   ignored. */
static int card_settled(int card, int taken) {
  const DWORD start = GetTickCount();
  /* Cell 64 is the answer mailbox's semaphore: 0 once the host took the line. */
  while (DrvXSim_PendingLines(card) != 0 || (taken && DrvXSim_ReadCell(card, 64) != 0)) {
    /* Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32. */
    if (GetTickCount() - start > 5000) return 0;
    Sleep(1);
  }
  return 1;
}

int capi_card_posted(int card) { return card_settled(card, 0); }

int capi_card_drained(int card) { return card_settled(card, 1); }

int capi_open_card(int irq, vpci_handle* handle) {
  *handle = VPCI_INVALID_HANDLE;
  if (capi_use_card(irq) != 0) return 1;
  if (vpci_open(CAPI_CARD, handle) != VPCI_OK) return 1;
  return vpci_set_timeout(*handle, 2000) == VPCI_OK ? 0 : 1;
}

HANDLE capi_start(LPTHREAD_START_ROUTINE body, void* arg) { return CreateThread(NULL, 0, body, arg, 0, NULL); }

/* A thread that failed to start counts as not joined. */
int capi_join(HANDLE thread) {
  DWORD result;
  if (thread == NULL) return 0;
  result = WaitForSingleObject(thread, 10000);
  /* Closing the handle does not stop a thread that timed out, so its argument may still be in use. */
  CloseHandle(thread);
  return result == WAIT_OBJECT_0;
}

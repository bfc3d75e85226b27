/* The C interface's tests, written in C against the simulated card: tables
 * of cases that the GoogleTest runner (capi_test.cpp) runs one by one.
 *
 * A case returns 0 when every check held; the first failed check writes
 * where and what into the report and jumps to the case's clean-up. Cases run
 * one at a time in one process, on the card number CAPI_CARD, which no other
 * test program uses (card mutexes are named across processes). */
#ifndef CAPI_CASES_H
#define CAPI_CASES_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "vornapci.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CAPI_CARD 500

typedef struct {
  char text[1024];
} capi_report;

/* A case; irq selects the card's service mode where the case cares (1:
 * interrupt service offered, 0: polling), others ignore it. */
typedef int (*capi_case_fn)(int irq, capi_report* report);

typedef struct {
  const char* name;
  capi_case_fn run;
} capi_case;

/* An error reached through its real cause: `provoke` sets the cause up,
 * makes the call under test, copies the thread's last-error message into
 * `message` right after it, cleans up and returns the call's status (or
 * CAPI_SETUP_FAILED). The runner compares the status with `expected` and
 * looks for `message_part` in the message (for VPCI_OK: checks that there is
 * none). */
#define CAPI_SETUP_FAILED 1
typedef int (*capi_provoke_fn)(char* message, size_t size);
typedef struct {
  const char* name;
  capi_provoke_fn provoke;
  int expected;
  const char* message_part;
} capi_error_case;

/* Exchange cases (run in both service modes), error cases, close and
 * callback cases, and the regressions of faults the C interface had (each
 * named after its fault, run in both service modes). */
extern const capi_case capi_exchange_cases[];
extern const size_t capi_exchange_case_count;
extern const capi_error_case capi_error_cases[];
extern const size_t capi_error_case_count;
extern const capi_case capi_close_cases[];
extern const size_t capi_close_case_count;
extern const capi_case capi_fault_cases[];
extern const size_t capi_fault_case_count;

/* Notes a failed check and returns 1. */
int capi_fail(capi_report* report, const char* file, int line, const char* what);
/* As capi_fail, for a status that was not the expected one; adds its name
 * and the thread's last-error message. */
int capi_fail_status(capi_report* report, const char* file, int line, const char* call, int got, int expected);

/* Checks; on failure they jump to the label `done`, where the case cleans up. */
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      failed = capi_fail(report, __FILE__, __LINE__, #cond);          \
      goto done;                                                      \
    }                                                                 \
  } while (0)
#define CHECK_STATUS(call, expected)                                                \
  do {                                                                              \
    const int status_ = (call);                                                     \
    if (status_ != (expected)) {                                                    \
      failed = capi_fail_status(report, __FILE__, __LINE__, #call, status_, (expected)); \
      goto done;                                                                    \
    }                                                                               \
  } while (0)

/* ---- Helpers over the simulator (sim_helpers.c) ---------------------- */

/* Puts the simulator back to its start with the driver installed (through
 * vpci_install_driver) and makes CAPI_CARD the machine's one card, offering
 * interrupt service or not. 0 on success. */
int capi_use_card(int irq);
/* As capi_use_card with the cards CAPI_CARD and CAPI_CARD + 1. */
int capi_use_two_cards(int irq);
/* capi_use_card, then vpci_open of CAPI_CARD with a time-out of 2 s. */
int capi_open_card(int irq, vpci_handle* handle);
/* Copies this thread's last-error message into message; returns status. */
int capi_keep(int status, char* message, size_t size);
/* Runs `body(arg)` on a new thread; returns the thread's handle (close it
 * with capi_join). */
HANDLE capi_start(LPTHREAD_START_ROUTINE body, void* arg);
/* Waits at most 10 s for the thread to end; 1 if it did. Closes the handle. */
int capi_join(HANDLE thread);
/* Waits at most 5 s until the card has posted every line it had queued
 * (capi_card_posted), and until the host has also taken the last one out of
 * the answer mailbox (capi_card_drained); 1 if so. */
int capi_card_posted(int card);
int capi_card_drained(int card);

#ifdef __cplusplus
}
#endif

#endif /* CAPI_CASES_H */

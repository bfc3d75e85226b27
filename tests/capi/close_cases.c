/* Closing from any thread, and callbacks that call back into the library. */
#include <stdio.h>
#include <string.h>

#include "DrvXSim.h"
#include "capi_cases.h"

typedef struct {
  vpci_handle handle;
  int answer_status;
  int line_status;
  HANDLE in_wait; /* set by the wake callback: the answer wait is under way */
} waiters;

static void VPCI_CALL note_wait(void* user) { SetEvent(((waiters*)user)->in_wait); }

static DWORD WINAPI wait_for_answer(LPVOID arg) {
  waiters* w = (waiters*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  w->answer_status = vpci_read_answer(w->handle, line, sizeof line, NULL);
  return 0;
}

static DWORD WINAPI wait_for_line(LPVOID arg) {
  waiters* w = (waiters*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  w->line_status = vpci_read_line(w->handle, line, sizeof line, NULL);
  return 0;
}

/* Two readers wait forever; closing releases both and frees the card. */
static int close_releases_waiting_readers(int irq, capi_report* report) {
  waiters w;
  HANDLE wake = CreateEventA(NULL, FALSE, FALSE, NULL), answer = NULL, line = NULL;
  vpci_handle again = VPCI_INVALID_HANDLE;
  int failed = 0;
  (void)irq;
  memset(&w, 0, sizeof w);
  w.in_wait = CreateEventA(NULL, TRUE, FALSE, NULL);
  w.answer_status = w.line_status = 1;
  CHECK(capi_open_card(0, &w.handle) == 0);
  CHECK_STATUS(vpci_set_timeout(w.handle, VPCI_TIMEOUT_FOREVER), VPCI_OK);
  CHECK_STATUS(vpci_set_wake_handle(w.handle, wake, note_wait, &w), VPCI_OK);
  answer = capi_start(wait_for_answer, &w);
  line = capi_start(wait_for_line, &w);
  SetEvent(wake);
  CHECK(WaitForSingleObject(w.in_wait, 10000) == WAIT_OBJECT_0);
  CHECK_STATUS(vpci_close(w.handle), VPCI_OK);
  CHECK(capi_join(answer));
  answer = NULL;
  CHECK(capi_join(line));
  line = NULL;
  CHECK_STATUS(w.answer_status, VPCI_ERROR_ABORTED);
  /* The line reader may not have begun its wait before the close. */
  CHECK(w.line_status == VPCI_ERROR_ABORTED || w.line_status == VPCI_ERROR_HANDLE);
  CHECK_STATUS(vpci_open(CAPI_CARD, &again), VPCI_OK);
done:
  vpci_close(w.handle);
  vpci_close(again);
  capi_join(answer);
  capi_join(line);
  CloseHandle(wake);
  CloseHandle(w.in_wait);
  return failed;
}

typedef struct {
  vpci_handle handle;
  int status;
  HANDLE opened, finish;
} opener;

/* Opens the card, then lives on until told to finish. */
static DWORD WINAPI open_and_stay(LPVOID arg) {
  opener* o = (opener*)arg;
  o->status = vpci_open(CAPI_CARD, &o->handle);
  SetEvent(o->opened);
  WaitForSingleObject(o->finish, 10000);
  return 0;
}

/* The card is free after a close on another thread than the one that opened
 * it, while that thread still runs, even while another handle to the card's
 * claim (a named mutex) is open: another program whose open failed keeps
 * one, so the claim does not go away with the library's handle. */
static int close_on_another_thread_frees_the_card(int irq, capi_report* report) {
  opener o;
  HANDLE thread = NULL, claim = NULL;
  char name[32];
  vpci_handle again = VPCI_INVALID_HANDLE;
  int failed = 0;
  (void)irq;
  memset(&o, 0, sizeof o);
  o.opened = CreateEventA(NULL, TRUE, FALSE, NULL);
  o.finish = CreateEventA(NULL, TRUE, FALSE, NULL);
  CHECK(capi_use_card(0) == 0);
  thread = capi_start(open_and_stay, &o);
  CHECK(WaitForSingleObject(o.opened, 10000) == WAIT_OBJECT_0);
  CHECK_STATUS(o.status, VPCI_OK);
  snprintf(name, sizeof name, "VornaPCI%d", CAPI_CARD);
  claim = OpenMutexA(SYNCHRONIZE, FALSE, name);
  CHECK(claim != NULL);
  CHECK_STATUS(vpci_close(o.handle), VPCI_OK);
  CHECK_STATUS(vpci_open(CAPI_CARD, &again), VPCI_OK);
done:
  if (claim != NULL) CloseHandle(claim);
  vpci_close(again);
  SetEvent(o.finish);
  capi_join(thread);
  CloseHandle(o.opened);
  CloseHandle(o.finish);
  return failed;
}

static int close_twice(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_close(h), VPCI_OK);
  CHECK_STATUS(vpci_close(h), VPCI_ERROR_HANDLE);
  CHECK_STATUS(vpci_close(VPCI_INVALID_HANDLE), VPCI_OK);
done:
  return failed;
}

typedef struct {
  vpci_handle handle;
  int calls;
  int read_status, close_status, abort_status, timeout_status, other_handle_status;
} callback_calls;

/* From within its own callback a handle allows settings and abort only;
 * other calls on it are refused with a code, and nothing unwinds through
 * the traced operation. The calls come from the answer's trace, once the
 * query's wait is over. */
static void VPCI_CALL call_back(int32_t direction, const char* text, uint32_t length, void* user) {
  callback_calls* c = (callback_calls*)user;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t timeout;
  (void)direction;
  (void)text;
  (void)length;
  if (c->calls++ != 1) return;
  c->read_status = vpci_read_line(c->handle, line, sizeof line, NULL);
  c->close_status = vpci_close(c->handle);
  c->abort_status = vpci_abort(c->handle);
  c->timeout_status = vpci_get_timeout(c->handle, &timeout);
  c->other_handle_status = vpci_read_line((vpci_handle)0x00001FFFu, line, sizeof line, NULL);
}

static int callback_calls_back(int irq, capi_report* report) {
  callback_calls c;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  memset(&c, 0, sizeof c);
  CHECK(capi_open_card(irq, &c.handle) == 0);
  CHECK_STATUS(vpci_set_trace_callback(c.handle, call_back, &c), VPCI_OK);
  CHECK_STATUS(vpci_query(c.handle, "?echo back\r", line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "@@@@ back\r") == 0);
  CHECK_STATUS(c.read_status, VPCI_ERROR_ARGUMENT);
  CHECK_STATUS(c.close_status, VPCI_ERROR_ARGUMENT);
  CHECK_STATUS(c.abort_status, VPCI_OK);
  CHECK_STATUS(c.timeout_status, VPCI_OK);
  CHECK_STATUS(c.other_handle_status, VPCI_ERROR_HANDLE);
done:
  vpci_close(c.handle);
  return failed;
}

typedef struct {
  vpci_handle handle;
  int kind;
  volatile LONG calls; /* read by the closing thread while the caller counts */
  int unexpected;      /* a status no call on a closing handle may return */
} busy_caller;

static DWORD WINAPI call_until_closed(LPVOID arg) {
  busy_caller* b = (busy_caller*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint16_t word;
  int status;
  for (;;) {
    switch (b->kind) {
      case 0: status = vpci_query(b->handle, "?echo busy\r", line, sizeof line, NULL); break;
      case 1: status = vpci_read_line(b->handle, line, sizeof line, NULL); break;
      default: status = vpci_read_digital_inputs(b->handle, &word); break;
    }
    InterlockedIncrement(&b->calls);
    if (status == VPCI_ERROR_HANDLE) return 0;
    if (status != VPCI_OK && status != VPCI_ERROR_TIMEOUT && status != VPCI_ERROR_ABORTED) b->unexpected = status;
  }
}

/* Calls of every kind run on three threads while the handle is closed. */
static int close_while_calls_run(int irq, capi_report* report) {
  busy_caller callers[3];
  HANDLE threads[3] = {NULL, NULL, NULL};
  vpci_handle h = VPCI_INVALID_HANDLE, again = VPCI_INVALID_HANDLE;
  DWORD start;
  int i, failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_set_timeout(h, 20), VPCI_OK);
  for (i = 0; i < 3; ++i) {
    callers[i].handle = h;
    callers[i].kind = i;
    callers[i].calls = 0;
    callers[i].unexpected = VPCI_OK;
    threads[i] = capi_start(call_until_closed, &callers[i]);
  }
  start = GetTickCount();
  while ((callers[0].calls < 3 || callers[1].calls < 3) && GetTickCount() - start < 10000) Sleep(1);
  CHECK_STATUS(vpci_close(h), VPCI_OK);
  for (i = 0; i < 3; ++i) {
    CHECK(capi_join(threads[i]));
    threads[i] = NULL;
    CHECK_STATUS(callers[i].unexpected, VPCI_OK);
  }
  CHECK_STATUS(vpci_open(CAPI_CARD, &again), VPCI_OK);
done:
  vpci_close(h);
  vpci_close(again);
  for (i = 0; i < 3; ++i) capi_join(threads[i]);
  return failed;
}

const capi_case capi_close_cases[] = {
    {"CloseReleasesWaitingReaders", close_releases_waiting_readers},
    {"CloseOnAnotherThreadFreesTheCard", close_on_another_thread_frees_the_card},
    {"CloseTwice", close_twice},
    {"CallbackCallsBack", callback_calls_back},
    {"CloseWhileCallsRun", close_while_calls_run},
};
const size_t capi_close_case_count = sizeof capi_close_cases / sizeof capi_close_cases[0];

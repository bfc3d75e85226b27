/* Every status code of the C interface reached through its real cause: the
 * table at the end names the case, the code and a part of the message. */
#include <stdio.h>
#include <string.h>

#include "DrvXSim.h"
#include "capi_cases.h"

/* Provokes one status per function, against a simulated card that is made absent, silent, slow or
   busy as the case needs. A function sets the card up, makes the call under test through KEEP,
   which hands its status and the case's message buffer to capi_keep, and cleans up afterwards.
   That order matters, since a later call that succeeds empties the last error. CAPI_SETUP_FAILED
   is returned when the cause could not be arranged or a follow-up check failed, so it is not
   mistaken for a library status. KEEP relies on parameters named message and size. */
#define KEEP(call) capi_keep((call), message, size)

static int absent_card(char* message, size_t size) {
  vpci_handle h;
  if (capi_use_card(0) != 0) return CAPI_SETUP_FAILED;
  /* One above the card that was set up: CAPI_CARD is 500, and the expected message names device
     501. */
  return KEEP(vpci_open(CAPI_CARD + 1, &h));
}

static int driver_not_configured(char* message, size_t size) {
  vpci_handle h;
  int status;
  if (capi_use_card(0) != 0 || DrvXSim_SetDriverConfigured(0) != 1) return CAPI_SETUP_FAILED;
  status = KEEP(vpci_open(CAPI_CARD, &h));
  /* This switch takes no card number, so it is put back at once and does not reach the cases that
     follow. */
  DrvXSim_SetDriverConfigured(1);
  return status;
}

static int silent_card(char* message, size_t size) {
  vpci_handle h;
  if (capi_use_card(0) != 0) return CAPI_SETUP_FAILED;
  /* Silenced before the open, so that the open itself is the call that gets no reply. */
  DrvXSim_SetSilent(CAPI_CARD, 1);
  return KEEP(vpci_open(CAPI_CARD, &h));
}

static int window_not_mapped(char* message, size_t size) {
  vpci_handle h;
  /* The failure is planted by function name. Any result but 1 counts as a failed set-up, since the
     open would then run without the failure it is meant to meet. */
  if (capi_use_card(0) != 0 || DrvXSim_SetFailure("HwGetMemoryRangePointer", 1) != 1) return CAPI_SETUP_FAILED;
  return KEEP(vpci_open(CAPI_CARD, &h));
}

/* Another process holds the card (the interface tests' helper program). */
static int busy_card(char* message, size_t size) {
  char program[MAX_PATH], line[MAX_PATH + 128], ready_name[64], release_name[64], card[16];
  STARTUPINFOA si;
  PROCESS_INFORMATION pi;
  HANDLE ready, release, either[2];
  vpci_handle h;
  /* Stays a set-up failure unless the helper starts and reports that it is ready; only then is the
     open tried. */
  int status = CAPI_SETUP_FAILED;
  char* slash;
  if (capi_use_card(0) != 0) return CAPI_SETUP_FAILED;
  GetModuleFileNameA(NULL, program, sizeof program);
  slash = strrchr(program, '\\');
  if (slash == NULL) return CAPI_SETUP_FAILED;
  /* The helper is expected beside the test program: what follows the last backslash of the path is
     replaced by its name. */
  strcpy(slash + 1, "iface_hold_card.exe");
  /* The process id in both event names keeps two test runs on one machine from signalling each
     other. */
  snprintf(ready_name, sizeof ready_name, "capi_hold_ready_%lu", GetCurrentProcessId());
  snprintf(release_name, sizeof release_name, "capi_hold_release_%lu", GetCurrentProcessId());
  snprintf(line, sizeof line, "iface_hold_card %d %s %s", CAPI_CARD, ready_name, release_name);
  snprintf(card, sizeof card, "%d", CAPI_CARD);
  /* Both events are manual-reset, so a signal given before the other side begins to wait is not
     lost. */
  ready = CreateEventA(NULL, TRUE, FALSE, ready_name);
  release = CreateEventA(NULL, TRUE, FALSE, release_name);
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  SetEnvironmentVariableA("DRVXSIM_CARDS", card); /* the helper's machine holds the card */
  if (CreateProcessA(program, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    either[0] = ready;
    either[1] = pi.hProcess;
    /* Waiting for the process as well ends the wait at once if the helper dies early. That gives
       WAIT_OBJECT_0 + 1, and the open is skipped. */
    if (WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0) status = KEEP(vpci_open(CAPI_CARD, &h));
    /* The release comes after the open, which has to find the card still held. The wait that
       follows gives the helper time to exit before the next case uses the card. */
    SetEvent(release);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  /* NULL removes the variable from this process, so that a program started later does not inherit
     it. */
  SetEnvironmentVariableA("DRVXSIM_CARDS", NULL);
  CloseHandle(ready);
  CloseHandle(release);
  return status;
}

static int open_twice(char* message, size_t size) {
  vpci_handle h, second;
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  /* The first handle is still open at this point, and is closed only once the refusal has been
     kept. */
  status = KEEP(vpci_open(CAPI_CARD, &second));
  vpci_close(h);
  return status;
}

static int answer_timeout(char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  vpci_set_timeout(h, 50);
  /* Silenced only after the open, which needs the card's greeting. The command is then sent and
     its answer never comes, so the 50 ms limit runs out. */
  DrvXSim_SetSilent(CAPI_CARD, 1);
  status = KEEP(vpci_query(h, "?echo x\r", line, sizeof line, NULL));
  vpci_close(h);
  return status;
}

static int look_once(char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  /* With a limit of 0 the read looks for a line and returns without waiting. Nothing was asked of
     the card, so there is none to find. */
  vpci_set_timeout(h, 0);
  status = KEEP(vpci_read_line(h, line, sizeof line, NULL));
  vpci_close(h);
  return status;
}

/* Clearing the input waits with a limit of its own and leaves the handle's
 * time-out as it was. */
static int timeout_kept_after_clear_input(char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  DWORD start;
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  vpci_set_timeout(h, 400);
  DrvXSim_SetSilent(CAPI_CARD, 1);
  vpci_clear_input(h);
  /* Taken after the clearing, so that only the read's own 400 ms are measured. */
  start = GetTickCount();
  status = KEEP(vpci_read_line(h, line, sizeof line, NULL));
  /* The 50 ms between 350 and 400 allow for the coarse steps of GetTickCount. Had the clearing
     left a shorter limit on the handle, the read would end too soon and be caught here. The
     unsigned difference stays right when the tick count wraps to 0. */
  if (GetTickCount() - start < 350) status = CAPI_SETUP_FAILED; /* a wait never ends early */
  vpci_close(h);
  return status;
}

static int data_block_timeout(char* message, size_t size) {
  vpci_handle h;
  uint16_t value;
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  /* Set after the open, so that the channel read is the call that meets it. */
  DrvXSim_SetDataBlockMode(CAPI_CARD, DRVXSIM_BLOCK_TIMEOUT);
  status = KEEP(vpci_read_channel(h, 0, &value));
  vpci_close(h);
  return status;
}

/* The host's DPRAM window reaches one page only: the counter block lies
 * beyond it. */
static int counters_beyond_the_window(char* message, size_t size) {
  vpci_handle h;
  uint32_t c1, c2, c3;
  int status;
  if (capi_use_card(0) != 0 || DrvXSim_SetDpramLength(CAPI_CARD, 4096) != 1) return CAPI_SETUP_FAILED;
  /* The open must still succeed with the short window; only the read of the counters is expected
     to fail. */
  if (vpci_open(CAPI_CARD, &h) != VPCI_OK) return CAPI_SETUP_FAILED;
  status = KEEP(vpci_read_counters(h, &c1, &c2, &c3));
  vpci_close(h);
  return status;
}

/* Carries the handle to the reader thread and its result back. The starter reads the status and
   message only after the join, so the two threads need no lock. */
typedef struct {
  vpci_handle handle;
  int status;
  char message[256];
} read_call;

static DWORD WINAPI read_forever(LPVOID arg) {
  read_call* call = (read_call*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  /* The message has to be taken on this thread, because the last error belongs to the thread whose
     call failed. */
  call->status = capi_keep(vpci_read_line(call->handle, line, sizeof line, NULL), call->message, sizeof call->message);
  return 0;
}

/* An abort is not remembered when nobody waits: repeat it until the reader,
 * which waits forever, has been released. */
static int abort_from_another_thread(char* message, size_t size) {
  read_call call;
  HANDLE thread;
  int tries;
  if (capi_open_card(0, &call.handle) != 0) return CAPI_SETUP_FAILED;
  vpci_set_timeout(call.handle, VPCI_TIMEOUT_FOREVER);
  /* Written before the thread starts; a later write could overwrite the reader's result. */
  call.status = CAPI_SETUP_FAILED;
  thread = capi_start(read_forever, &call);
  /* Each pass gives the reader 10 ms to end and aborts again if it has not, so a reader that is
     late to its wait is released too. The 1000 passes limit this to about ten seconds. */
  for (tries = 0; tries < 1000 && WaitForSingleObject(thread, 10) == WAIT_TIMEOUT; ++tries) vpci_abort(call.handle);
  if (!capi_join(thread)) return CAPI_SETUP_FAILED;
  snprintf(message, size, "%s", call.message);
  vpci_close(call.handle);
  return call.status;
}

static int closed_handle(char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  vpci_close(h);
  /* The handle value is used again after its close, and the message must begin with the name of
     the function that refused it. */
  return KEEP(vpci_read_line(h, line, sizeof line, NULL));
}

/* The slot of a closed handle taken by a new one: the old handle stays dead. */
static int stale_handle(char* message, size_t size) {
  vpci_handle old, fresh;
  uint32_t timeout;
  int status;
  if (capi_open_card(0, &old) != 0) return CAPI_SETUP_FAILED;
  vpci_close(old);
  if (vpci_open(CAPI_CARD, &fresh) != VPCI_OK) return CAPI_SETUP_FAILED;
  status = KEEP(vpci_get_timeout(old, &timeout));
  /* The new handle must differ from the old one and must work. With equal values, the old one's
     refusal would say nothing about reuse of a slot. */
  if (fresh == old || vpci_get_timeout(fresh, &timeout) != VPCI_OK) status = CAPI_SETUP_FAILED;
  vpci_close(fresh);
  return status;
}

static int made_up_handle(char* message, size_t size) {
  /* Needs no card, since no open ever gave out this value. The message repeats it as 0x12345678. */
  return KEEP(vpci_write_line((vpci_handle)0x12345678u, "?ver\r"));
}

static int null_handle_out(char* message, size_t size) { return KEEP(vpci_open(CAPI_CARD, NULL)); }

static int card_number_too_high(char* message, size_t size) {
  vpci_handle h;
  /* The highest card number is 65535, so the message must name 65536. The number is refused as an
     argument, and no card is set up for it. */
  return KEEP(vpci_open(VPCI_CARD_MAX + 1, &h));
}

/* One call on an open card with a bad argument; the kinds of bad argument
 * are numbered by `which`. */
static int bad_argument_on_open_card(int which, char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint16_t word;
  int status = CAPI_SETUP_FAILED;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  switch (which) {
    /* A NULL buffer is allowed when needed is given, as a question about the size. With both NULL
       the call could deliver nothing. */
    case 0: status = KEEP(vpci_read_line(h, NULL, 0, NULL)); break;
    case 1: status = KEEP(vpci_write_line(h, NULL)); break;
    case 2: status = KEEP(vpci_write_line(h, "0123456789012345678901234567890")); break; /* 31 characters */
    case 3: status = KEEP(vpci_read_digital_inputs(h, NULL)); break;
    /* Channels count from 0, so the count itself, 4, is the first number past the end. */
    case 4: status = KEEP(vpci_read_channel(h, VPCI_CHANNEL_COUNT, &word)); break;
    /* The outputs form a 16-bit word with bits 0 to 15, so 16 is the first bit outside it. */
    case 5: status = KEEP(vpci_set_digital_output(h, 16, 1)); break;
    /* The largest limit is 2147483647, and the message must show the value one above it. */
    case 6: status = KEEP(vpci_set_timeout(h, VPCI_TIMEOUT_MAX + 1)); break;
    case 7: status = KEEP(vpci_set_poll_interval(h, VPCI_POLL_INTERVAL_MAX + 1)); break;
    case 8: status = KEEP(vpci_query(h, "?echo x\r", NULL, 0, NULL)); break;
    /* The lower bound: an interval is 1 to 1000 ms, and case 7 tries 1001 at the upper end. */
    case 9: status = KEEP(vpci_set_poll_interval(h, 0)); break;
    case 10: status = KEEP(vpci_set_priority(h, 5)); break; /* in -15..15, but no priority of the normal class */
  }
  (void)line;
  vpci_close(h);
  return status;
}
/* This and the functions below give each numbered call the signature the table needs. The number
   passed must match the case label in the switch. */
static int null_buffer_and_needed(char* m, size_t s) { return bad_argument_on_open_card(0, m, s); }
static int null_command(char* m, size_t s) { return bad_argument_on_open_card(1, m, s); }
static int command_of_31_characters(char* m, size_t s) { return bad_argument_on_open_card(2, m, s); }
static int null_value_out(char* m, size_t s) { return bad_argument_on_open_card(3, m, s); }
static int channel_out_of_range(char* m, size_t s) { return bad_argument_on_open_card(4, m, s); }
static int output_bit_out_of_range(char* m, size_t s) { return bad_argument_on_open_card(5, m, s); }
static int timeout_out_of_range(char* m, size_t s) { return bad_argument_on_open_card(6, m, s); }
static int poll_interval_out_of_range(char* m, size_t s) { return bad_argument_on_open_card(7, m, s); }
static int query_without_buffer(char* m, size_t s) { return bad_argument_on_open_card(8, m, s); }
static int poll_interval_zero(char* m, size_t s) { return bad_argument_on_open_card(9, m, s); }
static int priority_refused_by_the_system(char* m, size_t s) { return bad_argument_on_open_card(10, m, s); }

static int open_options_of_another_size(char* message, size_t size) {
  vpci_handle h;
  vpci_open_options options = VPCI_OPEN_OPTIONS_INIT;
  /* The message is expected to report 20, so the initialiser's own value is 24. Any size but the
     library's own must be refused before the other fields are used. */
  options.size -= 4;
  return KEEP(vpci_open_ex(CAPI_CARD, &options, &h));
}

static int open_options_unknown_service(char* message, size_t size) {
  vpci_handle h;
  vpci_open_options options = VPCI_OPEN_OPTIONS_INIT;
  options.service = 7;
  return KEEP(vpci_open_ex(CAPI_CARD, &options, &h));
}

/* A successful call leaves no message behind, even when the callback it ran
 * made a call that failed. */
static void VPCI_CALL fail_a_call(int32_t direction, const char* text, uint32_t length, void* user) {
  (void)direction;
  (void)text;
  (void)length;
  /* The user pointer leads to the caller's handle variable, not to the handle's value. The NULL
     command makes this call fail while the query around it is still running. */
  vpci_write_line(*(vpci_handle*)user, NULL);
}

static int message_after_success_is_empty(char* message, size_t size) {
  vpci_handle h;
  char line[VPCI_LINE_BUFFER_SIZE];
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  /* The address of h stays valid for as long as the callback can run, because the handle is closed
     before this function returns. */
  vpci_set_trace_callback(h, fail_a_call, &h);
  status = KEEP(vpci_query(h, "?echo x\r", line, sizeof line, NULL));
  vpci_close(h);
  return status;
}

/* A buffer one byte too small: the prefix comes out terminated, needed tells
 * the size, and the next call with room gets the same line. */
static int buffer_one_byte_too_small(char* message, size_t size) {
  vpci_handle h;
  char small[26], line[VPCI_LINE_BUFFER_SIZE]; /* the line and its 0 need 27 */
  uint32_t needed = 0, again = 0;
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  memset(small, 'x', sizeof small);
  if (vpci_write_line(h, "?ver\r") != VPCI_OK) status = CAPI_SETUP_FAILED;
  /* The line has 26 characters with its carriage return. The buffer of 26 takes 25 of them and the
     0, so only the carriage return is missing. */
  status = KEEP(vpci_read_line(h, small, sizeof small, &needed));
  if (needed != 27 || strcmp(small, "V1.00 Vorna-PCI simulator") != 0) status = CAPI_SETUP_FAILED;
  /* Asking for the size only keeps it too. */
  if (vpci_read_line(h, NULL, 0, &again) != VPCI_ERROR_BUFFER_TOO_SMALL || again != 27) status = CAPI_SETUP_FAILED;
  /* Neither of the short reads used up the line; this one has room and must get it from the start.
     It comes before the close, which ends the handle. */
  if (vpci_read_line(h, line, sizeof line, &again) != VPCI_OK || strcmp(line, "V1.00 Vorna-PCI simulator\r") != 0)
    status = CAPI_SETUP_FAILED;
  vpci_close(h);
  return status;
}

/* A query's answer that did not fit comes from the next vpci_read_answer. */
static int answer_kept_for_read_answer(char* message, size_t size) {
  vpci_handle h;
  char small[4], line[VPCI_LINE_BUFFER_SIZE];
  int status;
  if (capi_open_card(0, &h) != 0) return CAPI_SETUP_FAILED;
  /* The answer with its 0 needs 11 bytes. The buffer of 4 gets three @ signs and the 0, and the
     whole answer stays with the handle. */
  status = KEEP(vpci_query(h, "?echo kept\r", small, sizeof small, NULL));
  if (strcmp(small, "@@@") != 0) status = CAPI_SETUP_FAILED;
  if (vpci_read_answer(h, line, sizeof line, NULL) != VPCI_OK || strcmp(line, "@@@@ kept\r") != 0)
    status = CAPI_SETUP_FAILED;
  vpci_close(h);
  return status;
}

/* Names become test names, so they must be unique and hold only letters, digits and underscores.
   The message part is looked for anywhere in the text, except for VPCI_OK, where the whole message
   must be empty. */
const capi_error_case capi_error_cases[] = {
    {"AbsentCard", absent_card, VPCI_ERROR_INIT, "Unable to create VornaPCI501 device!!"},
    {"DriverNotConfigured", driver_not_configured, VPCI_ERROR_INIT, "DriverX is not configured!! (run VornaSetup.exe"},
    {"SilentCard", silent_card, VPCI_ERROR_INIT, "Vorna-PCI does not respond!!"},
    {"WindowNotMapped", window_not_mapped, VPCI_ERROR_INIT, "Unable to map PITA-2 registers!!"},
    {"BusyCardInAnotherProcess", busy_card, VPCI_ERROR_INIT,
     "Failed to create mutex for Vorna-PCI !! (used by other application)"},
    {"CardOpenTwiceInOneProcess", open_twice, VPCI_ERROR_ALREADY_OPEN, "card 500 is open in this process already"},
    {"AnswerTimeout", answer_timeout, VPCI_ERROR_TIMEOUT, "Timeout read RS232 !"},
    {"TimeoutZeroLooksOnce", look_once, VPCI_ERROR_TIMEOUT, "Timeout read RS232 !"},
    {"TimeoutKeptAfterClearInput", timeout_kept_after_clear_input, VPCI_ERROR_TIMEOUT, "Timeout read RS232 !"},
    {"DataBlockTimeout", data_block_timeout, VPCI_ERROR_TIMEOUT, "DPRAM Read Timeout !!"},
    {"CountersBeyondTheWindow", counters_beyond_the_window, VPCI_ERROR_READ, "PCI read error!!"},
    {"AbortFromAnotherThread", abort_from_another_thread, VPCI_ERROR_ABORTED, "aborted"},
    {"ClosedHandle", closed_handle, VPCI_ERROR_HANDLE, "vpci_read_line: handle"},
    {"StaleHandle", stale_handle, VPCI_ERROR_HANDLE, "is not open"},
    {"MadeUpHandle", made_up_handle, VPCI_ERROR_HANDLE, "0x12345678 is not open"},
    {"NullHandleOut", null_handle_out, VPCI_ERROR_ARGUMENT, "handle is NULL"},
    {"CardNumberTooHigh", card_number_too_high, VPCI_ERROR_ARGUMENT, "65536"},
    {"NullBufferAndNeeded", null_buffer_and_needed, VPCI_ERROR_ARGUMENT, "both NULL"},
    {"NullCommand", null_command, VPCI_ERROR_ARGUMENT, "NULL"},
    {"CommandOf31Characters", command_of_31_characters, VPCI_ERROR_ARGUMENT, "31 characters"},
    {"NullValueOut", null_value_out, VPCI_ERROR_ARGUMENT, "NULL"},
    {"ChannelOutOfRange", channel_out_of_range, VPCI_ERROR_ARGUMENT, "channel 4"},
    {"OutputBitOutOfRange", output_bit_out_of_range, VPCI_ERROR_ARGUMENT, "bit 16"},
    {"TimeoutOutOfRange", timeout_out_of_range, VPCI_ERROR_ARGUMENT, "2147483648"},
    {"PollIntervalOutOfRange", poll_interval_out_of_range, VPCI_ERROR_ARGUMENT, "1001"},
    {"QueryWithoutBuffer", query_without_buffer, VPCI_ERROR_ARGUMENT, "both NULL"},
    {"PollIntervalZero", poll_interval_zero, VPCI_ERROR_ARGUMENT, "0 ms is outside 1 to 1000"},
    {"PriorityRefusedByTheSystem", priority_refused_by_the_system, VPCI_ERROR_ARGUMENT, "refused priority 5"},
    {"OpenOptionsOfAnotherSize", open_options_of_another_size, VPCI_ERROR_ARGUMENT, "options->size is 20"},
    {"OpenOptionsUnknownService", open_options_unknown_service, VPCI_ERROR_ARGUMENT, "options->service 7"},
    {"MessageAfterSuccessIsEmpty", message_after_success_is_empty, VPCI_OK, ""},
    {"BufferOneByteTooSmall", buffer_one_byte_too_small, VPCI_ERROR_BUFFER_TOO_SMALL, "needs 27 bytes"},
    {"AnswerKeptForReadAnswer", answer_kept_for_read_answer, VPCI_ERROR_BUFFER_TOO_SMALL, "kept"},
};
const size_t capi_error_case_count = sizeof capi_error_cases / sizeof capi_error_cases[0];

/* The exchange through the C interface, in either service mode: commands and
 * their answers, lines that are not answers, lines the card sends unasked,
 * the trace, digital I/O and the data blocks; the open options, the service
 * choice, the per-call limits and the list of cards. */
#include <string.h>

#include "DrvXSim.h"
#include "capi_cases.h"

/* Runs commands against the simulated card and compares answers, unasked lines, traces and data
   values with exact texts and numbers. A case sets the card up for the given mode, makes its calls
   through CHECK and CHECK_STATUS, and closes its handles at done. Handles start out as
   VPCI_INVALID_HANDLE, because done is also reached when an open failed, and closing that value is
   accepted. Traced texts are gathered in a log on the case's own stack, handed to the callback as
   its user pointer, and examined once the calls are over. */
typedef struct {
  int count;
  int32_t direction[8];
  char text[8][40];
} trace_log;

static void VPCI_CALL record_trace(int32_t direction, const char* text, uint32_t length, void* user) {
  trace_log* log = (trace_log*)user;
  /* A ninth entry, or a text of 40 characters or more, is dropped, so the fixed arrays cannot
     overflow. The length does not count the closing 0, which is why the test is strict and one
     byte more is copied. */
  if (log->count < 8 && length < sizeof log->text[0]) {
    log->direction[log->count] = direction;
    memcpy(log->text[log->count], text, length + 1);
    log->count++;
  }
}

static int service_mode(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_query(h, "?state\r", line, sizeof line, NULL), VPCI_OK);
  /* The card's own answer shows whether its interrupt is on, so the mode is checked at the card
     and not only in the library. */
  CHECK(strcmp(line, irq ? "@@@@ IRQ 1 INTCOM 1\r" : "@@@@ IRQ 0 INTCOM 1\r") == 0);
  CHECK_STATUS(vpci_set_priority(h, 2), VPCI_OK); /* THREAD_PRIORITY_HIGHEST: the system takes it */
done:
  vpci_close(h);
  return failed;
}

static int query_and_version_line(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t needed = 0;
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_query(h, "?echo hello\r", line, sizeof line, &needed), VPCI_OK);
  /* The answer has 11 characters with its carriage return, and needed counts the closing 0 too,
     which makes 12. */
  CHECK(strcmp(line, "@@@@ hello\r") == 0 && needed == 12);
  /* The version line is no answer: it comes through vpci_read_line. */
  CHECK_STATUS(vpci_write_line(h, "?ver\r"), VPCI_OK);
  CHECK_STATUS(vpci_read_line(h, line, sizeof line, &needed), VPCI_OK);
  CHECK(strcmp(line, "V1.00 Vorna-PCI simulator\r") == 0 && needed == 27);
  /* An answer read on its own, after its command. */
  CHECK_STATUS(vpci_write_line(h, "?chan 2\r"), VPCI_OK);
  CHECK_STATUS(vpci_read_answer(h, line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "@@@@ CH2 3333\r") == 0);
done:
  vpci_close(h);
  return failed;
}

static int unasked_lines(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  /* The command brings an answer and two further lines. The query must pick out the answer and
     leave the others, in their order, for vpci_read_line. */
  CHECK_STATUS(vpci_query(h, "!send 2\r", line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "@@@@ SEND 2\r") == 0);
  CHECK_STATUS(vpci_read_line(h, line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "MSG 1 OF 2\r") == 0);
  CHECK_STATUS(vpci_read_line(h, line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "MSG 2 OF 2\r") == 0);
  /* A line holding a 0 byte comes out whole: needed tells its length. */
  CHECK(DrvXSim_PostLine(CAPI_CARD, "A\0B\r", 4) == 1);
  {
    uint32_t needed = 0;
    CHECK_STATUS(vpci_read_line(h, line, sizeof line, &needed), VPCI_OK);
    /* Four bytes were posted and the closing 0 makes five. A string comparison would stop at the 0
       inside the line, so memcmp is used. */
    CHECK(needed == 5 && memcmp(line, "A\0B\r", 5) == 0);
  }
done:
  vpci_close(h);
  return failed;
}

static int trace_of_a_query(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  trace_log log;
  int failed = 0;
  memset(&log, 0, sizeof log);
  CHECK(capi_open_card(irq, &h) == 0);
  /* Set after the open, so the greeting is not in the log and the query is its first entry. */
  CHECK_STATUS(vpci_set_trace_callback(h, record_trace, &log), VPCI_OK);
  CHECK_STATUS(vpci_query(h, "?echo hi\r", line, sizeof line, NULL), VPCI_OK);
  CHECK_STATUS(vpci_write_digital_outputs(h, 0x00A5), VPCI_OK);
  CHECK_STATUS(vpci_set_trace_callback(h, NULL, NULL), VPCI_OK);
  /* Runs with the callback removed; an entry from this query would raise the count above three. */
  CHECK_STATUS(vpci_query(h, "?echo unseen\r", line, sizeof line, NULL), VPCI_OK);
  CHECK(log.count == 3);
  CHECK(log.direction[0] == VPCI_TO_CARD && strcmp(log.text[0], "?echo hi\r") == 0);
  CHECK(log.direction[1] == VPCI_FROM_CARD && strcmp(log.text[1], "@@@@ hi\r") == 0);
  CHECK(log.direction[2] == VPCI_TO_CARD && strcmp(log.text[2], "DPRAM digout A5") == 0);
done:
  vpci_close(h);
  return failed;
}

static int digital_io_and_blocks(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  uint16_t word = 0, s1 = 0, s2 = 0, s3 = 0;
  uint32_t c1 = 0, c2 = 0, c3 = 0;
  DWORD start;
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_write_digital_outputs(h, 0x00A5), VPCI_OK);
  CHECK_STATUS(vpci_set_digital_output(h, 3, 1), VPCI_OK);
  CHECK_STATUS(vpci_set_digital_output(h, 0, 0), VPCI_OK);
  /* 0xA5 is 1010 0101 in binary. Setting bit 3 gives 0xAD and clearing bit 0 gives 0xAC, so both
     single-bit calls must have kept the other bits. */
  CHECK(DrvXSim_GetDigitalOutputs(CAPI_CARD) == 0x00AC);
  /* The inputs follow the outputs at the firmware's next pass. */
  start = GetTickCount();
  /* Reads at least once and repeats until the word arrives or ten seconds have passed. The check
     after the loop tells the two endings apart. */
  do {
    CHECK_STATUS(vpci_read_digital_inputs(h, &word), VPCI_OK);
  } while (word != 0x00AC && GetTickCount() - start < 10000);
  CHECK(word == 0x00AC);
  CHECK_STATUS(vpci_read_channel(h, 3, &word), VPCI_OK);
  /* Channel 2 answers 3333 to its command, so a read of the wrong channel would show here. */
  CHECK(word == 0x4444);
  CHECK_STATUS(vpci_read_status_words(h, &s1, &s2, &s3), VPCI_OK);
  /* The three values differ, so results stored in the wrong order would be noticed; the counters
     below are checked the same way. */
  CHECK(s1 == 1 && s2 == 2 && s3 == 3);
  CHECK_STATUS(vpci_read_counters(h, &c1, &c2, &c3), VPCI_OK);
  CHECK(c1 == 0x010000 && c2 == 0x020000 && c3 == 0x030000);
done:
  vpci_close(h);
  return failed;
}

/* Open options take effect before the greeting: its query and reply are
 * traced, and the handle has the options' settings. */
static int open_options_trace_the_greeting(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  vpci_open_options options = VPCI_OPEN_OPTIONS_INIT;
  trace_log log;
  uint32_t value = 0;
  int i, sent = 0, version = 0, failed = 0;
  memset(&log, 0, sizeof log);
  options.timeout = 1234;
  options.poll_interval = 3;
  options.trace = record_trace;
  options.trace_user = &log;
  CHECK(capi_use_card(irq) == 0);
  CHECK_STATUS(vpci_open_ex(CAPI_CARD, &options, &h), VPCI_OK);
  /* The two texts are searched for rather than expected at fixed places, so other traced texts do
     not disturb the check as long as both are among the first eight. */
  for (i = 0; i < log.count; ++i) {
    if (log.direction[i] == VPCI_TO_CARD && strcmp(log.text[i], "?ver\r") == 0) sent = 1;
    if (log.direction[i] == VPCI_FROM_CARD && strcmp(log.text[i], "V1.00 Vorna-PCI simulator\r") == 0) version = 1;
  }
  CHECK(sent && version);
  CHECK_STATUS(vpci_get_timeout(h, &value), VPCI_OK);
  CHECK(value == 1234);
  CHECK_STATUS(vpci_get_poll_interval(h, &value), VPCI_OK);
  CHECK(value == 3);
done:
  vpci_close(h);
  return failed;
}

/* The service asked for, and the one that runs, for a card that offers the
 * interrupt (irq) or not. */
static int service_choice(int irq, capi_report* report) {
  static const struct {
    uint32_t asked;
    uint32_t with_irq, without_irq; /* the service that runs; VPCI_SERVICE_AUTO: the open fails */
  } choices[] = {
      {VPCI_SERVICE_AUTO, VPCI_SERVICE_INTERRUPT, VPCI_SERVICE_POLLING},
      {VPCI_SERVICE_POLLING, VPCI_SERVICE_POLLING, VPCI_SERVICE_POLLING},
      {VPCI_SERVICE_INTERRUPT, VPCI_SERVICE_INTERRUPT, VPCI_SERVICE_AUTO},
  };
  vpci_handle h = VPCI_INVALID_HANDLE;
  vpci_open_options options = VPCI_OPEN_OPTIONS_INIT;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t service = 99;
  size_t i;
  int failed = 0;
  CHECK(capi_use_card(irq) == 0);
  for (i = 0; i < sizeof choices / sizeof choices[0]; ++i) {
    const uint32_t expected = irq ? choices[i].with_irq : choices[i].without_irq;
    options.service = choices[i].asked;
    /* In the expected column VPCI_SERVICE_AUTO stands for a refused open, since a running service
       is either polling or interrupt. This happens only when the interrupt is asked for on a card
       without it. */
    if (expected == VPCI_SERVICE_AUTO) {
      CHECK_STATUS(vpci_open_ex(CAPI_CARD, &options, &h), VPCI_ERROR_INIT);
      CHECK(strstr(vpci_last_error(), "interrupt service not available") != NULL);
      continue;
    }
    CHECK_STATUS(vpci_open_ex(CAPI_CARD, &options, &h), VPCI_OK);
    CHECK_STATUS(vpci_get_service(h, &service), VPCI_OK);
    CHECK(service == expected);
    CHECK_STATUS(vpci_query(h, "?state\r", line, sizeof line, NULL), VPCI_OK);
    CHECK(strcmp(line, expected == VPCI_SERVICE_INTERRUPT ? "@@@@ IRQ 1 INTCOM 1\r" : "@@@@ IRQ 0 INTCOM 1\r") == 0);
    /* Closed within the loop, because the next pass opens the same card and a second open in one
       process is refused. */
    CHECK_STATUS(vpci_close(h), VPCI_OK);
    /* Marks the handle as gone, so that done does not close it a second time. */
    h = VPCI_INVALID_HANDLE;
  }
done:
  vpci_close(h);
  return failed;
}

/* Limits of the call's own: the handle's time-out is neither used nor
 * changed. */
static int per_call_timeouts(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t timeout = 0;
  DWORD start;
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  /* Without a limit of its own, the read below would wait forever, as no line is on its way. */
  CHECK_STATUS(vpci_set_timeout(h, VPCI_TIMEOUT_FOREVER), VPCI_OK);
  start = GetTickCount();
  CHECK_STATUS(vpci_read_line_timeout(h, line, sizeof line, NULL, 30), VPCI_ERROR_TIMEOUT);
  CHECK(GetTickCount() - start < 5000); /* not the handle's: that one never ends */
  CHECK_STATUS(vpci_query_timeout(h, "?echo own\r", line, sizeof line, NULL, 2000), VPCI_OK);
  CHECK(strcmp(line, "@@@@ own\r") == 0);
  CHECK_STATUS(vpci_write_line(h, "?chan 1\r"), VPCI_OK);
  CHECK_STATUS(vpci_read_answer_timeout(h, line, sizeof line, NULL, 2000), VPCI_OK);
  CHECK(strcmp(line, "@@@@ CH1 2222\r") == 0);
  /* One above the largest limit is refused, and the handle's own setting must survive that as well
     as the calls before it. */
  CHECK_STATUS(vpci_query_timeout(h, "?echo x\r", line, sizeof line, NULL, VPCI_TIMEOUT_MAX + 1u), VPCI_ERROR_ARGUMENT);
  CHECK_STATUS(vpci_get_timeout(h, &timeout), VPCI_OK);
  CHECK(timeout == VPCI_TIMEOUT_FOREVER);
done:
  vpci_close(h);
  return failed;
}

/* The cards present, the one this process has open told apart, none
 * claimed. */
static int list_cards(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE, other = VPCI_INVALID_HANDLE;
  uint32_t cards[4], states[4], found = 0;
  int failed = 0;
  CHECK(capi_use_two_cards(irq) == 0);
  CHECK_STATUS(vpci_open(CAPI_CARD, &h), VPCI_OK);
  /* The arrays have room for four, more than the two cards set up, so the list must come out whole
     and in rising order. */
  CHECK_STATUS(vpci_list_cards(CAPI_CARD + 5, cards, states, 4, &found), VPCI_OK);
  CHECK(found == 2);
  CHECK(cards[0] == CAPI_CARD && states[0] == VPCI_CARD_OPEN_HERE);
  CHECK(cards[1] == CAPI_CARD + 1 && states[1] == VPCI_CARD_FREE);
  /* With room for one card, the first is still filled in and found gives the full number, 2, from
     which a caller can size its arrays. */
  CHECK_STATUS(vpci_list_cards(CAPI_CARD + 5, cards, states, 1, &found), VPCI_ERROR_BUFFER_TOO_SMALL);
  CHECK(found == 2 && cards[0] == CAPI_CARD);
  /* NULL arrays with room for 0 ask for the number alone. The status is the same as for arrays
     that are too small. */
  CHECK_STATUS(vpci_list_cards(CAPI_CARD + 5, NULL, NULL, 0, &found), VPCI_ERROR_BUFFER_TOO_SMALL);
  /* Listing claimed nothing: the free card opens. */
  CHECK_STATUS(vpci_open(CAPI_CARD + 1, &other), VPCI_OK);
done:
  vpci_close(h);
  vpci_close(other);
  return failed;
}

const capi_case capi_exchange_cases[] = {
    {"ServiceMode", service_mode},
    {"QueryAndVersionLine", query_and_version_line},
    {"UnaskedLines", unasked_lines},
    {"TraceOfAQuery", trace_of_a_query},
    {"DigitalIoAndBlocks", digital_io_and_blocks},
    {"OpenOptionsTraceTheGreeting", open_options_trace_the_greeting},
    {"ServiceChoice", service_choice},
    {"PerCallTimeouts", per_call_timeouts},
    {"ListCards", list_cards},
};
/* Taken from the table's size, so a new row is run without a change elsewhere. */
const size_t capi_exchange_case_count = sizeof capi_exchange_cases / sizeof capi_exchange_cases[0];

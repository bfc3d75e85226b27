/* The exchange through the C interface, in either service mode: commands and
 * their answers, lines that are not answers, lines the card sends unasked,
 * the trace, digital I/O and the data blocks. */
#include <string.h>

#include "DrvXSim.h"
#include "capi_cases.h"

typedef struct {
  int count;
  int32_t direction[8];
  char text[8][40];
} trace_log;

static void VPCI_CALL record_trace(int32_t direction, const char* text, uint32_t length, void* user) {
  trace_log* log = (trace_log*)user;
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
  CHECK(strcmp(line, irq ? "@@@@ IRQ 1 INTCOM 1\r" : "@@@@ IRQ 0 INTCOM 1\r") == 0);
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
  CHECK_STATUS(vpci_set_trace_callback(h, record_trace, &log), VPCI_OK);
  CHECK_STATUS(vpci_query(h, "?echo hi\r", line, sizeof line, NULL), VPCI_OK);
  CHECK_STATUS(vpci_write_digital_outputs(h, 0x00A5), VPCI_OK);
  CHECK_STATUS(vpci_set_trace_callback(h, NULL, NULL), VPCI_OK);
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
  CHECK(DrvXSim_GetDigitalOutputs(CAPI_CARD) == 0x00AC);
  /* The inputs follow the outputs at the firmware's next pass. */
  start = GetTickCount();
  do {
    CHECK_STATUS(vpci_read_digital_inputs(h, &word), VPCI_OK);
  } while (word != 0x00AC && GetTickCount() - start < 10000);
  CHECK(word == 0x00AC);
  CHECK_STATUS(vpci_read_channel(h, 3, &word), VPCI_OK);
  CHECK(word == 0x4444);
  CHECK_STATUS(vpci_read_status_words(h, &s1, &s2, &s3), VPCI_OK);
  CHECK(s1 == 1 && s2 == 2 && s3 == 3);
  CHECK_STATUS(vpci_read_counters(h, &c1, &c2, &c3), VPCI_OK);
  CHECK(c1 == 0x010000 && c2 == 0x020000 && c3 == 0x030000);
done:
  vpci_close(h);
  return failed;
}

const capi_case capi_exchange_cases[] = {
    {"ServiceMode", service_mode},
    {"QueryAndVersionLine", query_and_version_line},
    {"UnaskedLines", unasked_lines},
    {"TraceOfAQuery", trace_of_a_query},
    {"DigitalIoAndBlocks", digital_io_and_blocks},
};
const size_t capi_exchange_case_count = sizeof capi_exchange_cases / sizeof capi_exchange_cases[0];

/* vornapci_example: opens a Vorna-PCI card, prints the library's version,
 * the card's version line and its digital inputs, and on a failure prints
 * the library's own message.
 * Usage: vornapci_example [card number]   (default 0) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornapci.h"

static int report(const char* call, int status) {
  fprintf(stderr, "%s: %s (%s)\n", call, vpci_last_error(), vpci_status_name(status));
  return 1;
}

int main(int argc, char** argv) {
  uint32_t card = argc > 1 ? (uint32_t)strtoul(argv[1], NULL, 10) : 0;
  vpci_handle handle;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint16_t inputs;
  int status;

  printf("vornapci %s\n", vpci_version_string());

  status = vpci_open(card, &handle);
  if (status != VPCI_OK) return report("vpci_open", status);

  /* The version line is not shaped like an answer: send the query, then
   * read the line. Lines end with the card's carriage return. */
  status = vpci_write_line(handle, "?ver\r");
  if (status != VPCI_OK) goto failed;
  status = vpci_read_line(handle, line, sizeof line, NULL);
  if (status != VPCI_OK) goto failed;
  line[strcspn(line, "\r")] = '\0';
  printf("card %lu: %s\n", (unsigned long)card, line);

  status = vpci_read_digital_inputs(handle, &inputs);
  if (status != VPCI_OK) goto failed;
  printf("digital inputs: 0x%04X\n", (unsigned)inputs);

  vpci_close(handle);
  return 0;

failed:
  report("card", status);
  vpci_close(handle);
  return 1;
}

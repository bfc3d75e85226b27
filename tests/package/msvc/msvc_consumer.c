/* msvc_consumer: a C program compiled in Visual Studio's conventions that
 * uses vornapci.dll through vornapci.lib: the stdcall functions with their
 * decorated names resolve to the DLL's plain exports, and a query, an
 * out-pointer and a status name come back right. Prints one line a step.
 * Built without a C run-time library: its own entry point, and printf and
 * ExitProcess from the system DLLs. CARD: the card to open. */
#include "vornapci.h"

int __cdecl printf(const char* format, ...);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static int run(void) {
  vpci_handle handle;
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t needed = 0;
  uint32_t i;
  int status;

  printf("vornapci %s\n", vpci_version_string());
  status = vpci_open(CARD, &handle);
  printf("open: %s\n", vpci_status_name(status));
  if (status != VPCI_OK) return 1;
  status = vpci_query(handle, "?echo msvc\r", line, sizeof line, &needed);
  if (status != VPCI_OK) line[0] = '\0';
  for (i = 0; line[i] != '\0'; ++i) {
    if (line[i] == '\r') line[i] = '\0';
  }
  printf("query: %s %s (%u bytes)\n", vpci_status_name(status), line, (unsigned)needed);
  vpci_close(handle);
  return status == VPCI_OK ? 0 : 1;
}

void __cdecl mainCRTStartup(void) { ExitProcess((unsigned)run()); }

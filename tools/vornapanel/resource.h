// Resource and control numbers of the panel's window (shared by the resource
// script and the window code; the UI tests address controls by them too).
#pragma once

#define IDD_PANEL 100

#define IDC_CARDS 1001     // card chooser (drop-down list)
#define IDC_REFRESH 1002
#define IDC_OPEN 1003      // "Open" / "Close"
#define IDC_IDENTITY 1004  // the card's reply to ?ver
#define IDC_SERVICE 1005   // interrupt or polling
#define IDC_IN_WORD 1010   // the inputs word in hex and decimal
#define IDC_OUT_WORD 1011  // the outputs word read back
#define IDC_VALUES 1020    // channel words, status words, counters
#define IDC_COMMAND 1030
#define IDC_TRACE 1031
#define IDC_SAVELOG 1032
#define IDC_CLEARLOG 1033
#define IDC_LOG 1034
#define IDC_STATUS 1040
#define IDC_LAMP0 1100  // input lamps: IDC_LAMP0 + bit (0..15)
#define IDC_OUT0 1200   // output toggles: IDC_OUT0 + bit (0..15)

// The message dialog of another program, as the set-up tests read it: the
// first visible top-level dialog window ("#32770") of any process, its
// title, the kind of its icon and its text. Single-threaded.
#pragma once

#include <windows.h>

#include <string>

namespace uiauto {

// The dialog once one is shown, or null after timeoutMs.
HWND WaitForDialog(DWORD timeoutMs);
// A window's own text (its title).
std::string WindowText(HWND w);
// CR and LF written as \r and \n.
std::string Escaped(const std::string& s);
// "information", "error", "warning", "other" or "none" (no icon control).
const char* IconName(HWND dialog);
// The text of the dialog's message: its static controls that are not icons.
std::string MessageText(HWND dialog);

}  // namespace uiauto

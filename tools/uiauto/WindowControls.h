// The controls of another program's window, found by the window's title and
// the control's number (its dialog item id): read and set their text, click
// a button, post a key to a control, close the window. Single-threaded;
// every message to the other program has a time limit, so a hung program
// cannot hang the caller.
#pragma once

#include <windows.h>

#include <string>

namespace uiauto {

// Makes `desktop` this thread's desktop, so that the windows of a program
// in that (virtual) desktop can be found; waits up to timeoutMs for it to
// exist. False when it did not.
bool UseDesktop(const std::string& desktop, DWORD timeoutMs);

// The visible top-level window titled `title`, or null after timeoutMs.
HWND WaitForWindow(const std::string& title, DWORD timeoutMs);
// True once no window titled `title` is left, false after timeoutMs.
bool WaitForWindowGone(const std::string& title, DWORD timeoutMs);

// A control's text as the control itself gives it (WM_GETTEXT); "" when it
// cannot be read.
std::string ControlText(HWND control);
// Waits until the control's text contains `part`; false after timeoutMs.
bool WaitForText(HWND control, const std::string& part, DWORD timeoutMs);

bool SetControlText(HWND control, const std::string& text);
// The dialog item ids of the window's controls in Tab order, from the first
// control Tab reaches (disabled and hidden ones are passed over, as Tab
// passes them).
std::string TabOrder(HWND window);
// Presses a button as a click does (BM_CLICK).
bool ClickButton(HWND button);
// The dialog item id of the control that has the keyboard focus in the
// window's thread; -1 for none.
int FocusedId(HWND window);
// Posts Alt with the letter to the window, as a mnemonic is typed.
bool PostMnemonic(HWND window, char letter);
// Posts a key press and release to the control, as typed.
bool PostKey(HWND control, UINT virtualKey);

}  // namespace uiauto

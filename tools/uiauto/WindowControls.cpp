// Controls of another program's window (see WindowControls.h).
#include "WindowControls.h"

#include <vector>

namespace uiauto {

namespace {

constexpr UINT kMessageLimitMs = 5000;  // per message to the other program
constexpr DWORD kPollMs = 50;

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives 32
// ms. The wait loops test their condition before the time, so a timeoutMs of 0 still gets one try.
bool Expired(DWORD start, DWORD timeoutMs) { return GetTickCount() - start >= timeoutMs; }

// True means the window handled the message within the limit, not that it answered anything in
// particular; the answer itself goes to *result.
bool Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(w, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageLimitMs,
                             result != nullptr ? result : &ignored) != 0;
}

}  // namespace

bool UseDesktop(const std::string& desktop, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Kept open for the life of the process: the thread's desktop must stay valid.
    HDESK d = OpenDesktopA(desktop.c_str(), 0, FALSE, GENERIC_ALL);
    if (d != nullptr) {
      // SetThreadDesktop fails when the thread already owns windows or hooks. Polling would not
      // change that, so the remaining time is not used.
      if (SetThreadDesktop(d)) return true;
      CloseDesktop(d);
      return false;
    }
    if (Expired(start, timeoutMs)) return false;
    Sleep(kPollMs);
  }
}

HWND WaitForWindow(const std::string& title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowA(nullptr, title.c_str());
    if (w != nullptr && IsWindowVisible(w)) return w;
    if (Expired(start, timeoutMs)) return nullptr;
    Sleep(kPollMs);
  }
}

bool WaitForWindowGone(const std::string& title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Hidden windows count here, unlike in WaitForWindow: a window that is merely hidden is not
    // gone.
    if (FindWindowA(nullptr, title.c_str()) == nullptr) return true;
    if (Expired(start, timeoutMs)) return false;
    Sleep(kPollMs);
  }
}

std::string ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (!Send(control, WM_GETTEXTLENGTH, 0, 0, &length)) return "";
  // One more than the length, because WM_GETTEXT counts the terminating null in the buffer size:
  // "OK" has length 2 and needs 3.
  std::vector<char> text(length + 1);
  DWORD_PTR copied = 0;
  if (!Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) return "";
  // The text may change between the two messages. The bound keeps the read inside the buffer: with
  // 3 bytes, a reported count of 9 yields 2 characters.
  return std::string(text.data(), copied < text.size() ? copied : text.size() - 1);
}

bool WaitForText(HWND control, const std::string& part, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (ControlText(control).find(part) != std::string::npos) return true;
    if (Expired(start, timeoutMs)) return false;
    Sleep(kPollMs);
  }
}

bool SetControlText(HWND control, const std::string& text) {
  return Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string TabOrder(HWND window) {
  std::string ids;
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  for (HWND c = first; c != nullptr;) {
    ids += (ids.empty() ? "" : " ") + std::to_string(GetDlgCtrlID(c));
    c = GetNextDlgTabItem(window, c, FALSE);
    // GetNextDlgTabItem wraps round, so meeting the first control again ends the walk. The size
    // limit ends it when the first control drops out of the order meanwhile and never comes back.
    if (c == first || ids.size() > 4096) break;
  }
  return ids;
}

// Sent rather than posted, so true comes only after the button has handled the click; handling
// that outlasts kMessageLimitMs gives false.
bool ClickButton(HWND button) { return Send(button, BM_CLICK, 0, 0); }

int FocusedId(HWND window) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in first.
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || info.hwndFocus == nullptr) return -1;
  return GetDlgCtrlID(info.hwndFocus);
}

bool PostMnemonic(HWND window, char letter) {
  constexpr LPARAM kAltDown = 1L << 29;  // the context code: Alt is held
  // The cast keeps a letter above 127 from being sign-extended: 0xE9 is posted as 233. The low 1
  // is the repeat count.
  return PostMessageA(window, WM_SYSCHAR, static_cast<unsigned char>(letter), 1 | kAltDown) != 0;
}

bool PostKey(HWND control, UINT virtualKey) {
  const UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  // Repeat count 1, scan code from bit 16. Enter, with scan code 0x1C, gives 0x001C0001 for the
  // press and 0xC01C0001 for the release.
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  const LPARAM up = static_cast<LPARAM>(static_cast<DWORD>(down) | 0xC0000000u);  // previous state down, released
  return PostMessageA(control, WM_KEYDOWN, virtualKey, down) != 0 && PostMessageA(control, WM_KEYUP, virtualKey, up) != 0;
}

}  // namespace uiauto

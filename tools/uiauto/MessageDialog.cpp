// The message dialog of another program (see MessageDialog.h).
#include "MessageDialog.h"

#include <cstring>
#include <vector>

namespace uiauto {

namespace {

bool IsIconControl(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON; }

BOOL CALLBACK FindIconControl(HWND child, LPARAM found) {
  if (!IsIconControl(child)) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

BOOL CALLBACK CollectText(HWND child, LPARAM out) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof(cls));
  if (lstrcmpiA(cls, "Static") == 0 && !IsIconControl(child)) *reinterpret_cast<std::string*>(out) += WindowText(child);
  return TRUE;
}

}  // namespace

HWND WaitForDialog(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // A dialog has its title, icon and text once it is shown (the icon is
    // painted later: IconName waits for that).
    HWND w = FindWindowA("#32770", nullptr);
    if (w != nullptr && IsWindowVisible(w)) return w;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

std::string WindowText(HWND w) {
  const int n = GetWindowTextLengthA(w);
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  GetWindowTextA(w, text.data(), n + 1);
  return std::string(text.data());
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

namespace {

// The kind of icon the control shows on the screen now, told by its colour
// (icon handles belong to the dialog's process and cannot be read from here):
// the stock information icon is blue, the error icon red, the warning icon
// yellow; "other" while none of them (or nothing yet) is painted there.
const char* IconOnScreen(HWND control, int w, int h) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  RECT r{};
  GetWindowRect(control, &r);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  int red = 0, blue = 0, yellow = 0;
  const auto* px = static_cast<const unsigned char*>(bits);  // B, G, R, unused
  for (int i = 0; i < w * h; ++i, px += 4) {
    const int b = px[0], g = px[1], rr = px[2];
    if (rr > b + 80 && rr > g + 80) ++red;
    else if (b > rr + 80) ++blue;
    else if (rr > b + 80 && g > b + 80) ++yellow;
  }
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  const int least = w * h / 20;  // a few stray pixels do not make a colour
  if (red >= least && red >= blue && red >= yellow) return "error";
  if (blue >= least && blue >= yellow) return "information";
  if (yellow >= least) return "warning";
  return "other";
}

}  // namespace

// A dialog is shown before its process has painted it (on a busy machine,
// long enough for a look to find no icon yet): the icon is looked at until
// it has a colour, for at most kIconPaintMaxMs.
const char* IconName(HWND dialog) {
  constexpr DWORD kIconPaintMaxMs = 10000;
  HWND control = nullptr;
  EnumChildWindows(dialog, FindIconControl, reinterpret_cast<LPARAM>(&control));
  if (control == nullptr) return "none";
  RECT r{};
  GetWindowRect(control, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return "none";
  const DWORD start = GetTickCount();
  for (;;) {
    const char* kind = IconOnScreen(control, w, h);
    if (std::strcmp(kind, "other") != 0 || GetTickCount() - start >= kIconPaintMaxMs) return kind;
    Sleep(50);
  }
}

// The text of the dialog's message: its static controls that are not icons.
std::string MessageText(HWND dialog) {
  std::string text;
  EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&text));
  return text;
}

}  // namespace uiauto

// uiauto: a small UI-automation helper for the set-up program's message
// dialog. Finds the first top-level dialog window ("#32770") of any process,
// and either reports it or presses its OK button.
//
//   uiauto show [--timeout SECONDS] [--out FILE]
//       wait for the dialog; print its title, icon kind, text (CR and LF
//       written as \r, \n) and its place on the screen ("rect: x y w h"),
//       one "key: value" line each, to standard output or to FILE
//   uiauto ok   [--timeout SECONDS]
//       wait for the dialog and press OK
//
// Exit codes: 0 done, 1 no dialog within the time limit, 2 bad usage.
// Single-threaded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND WaitForDialog(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // A dialog is complete (title, icon, text) once it is shown.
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

// The kind of the dialog's icon, told by the colour it shows on the screen
// (icon handles belong to the dialog's process and cannot be read from here):
// the stock information icon is blue, the error icon red, the warning icon
// yellow.
const char* IconName(HWND dialog) {
  HWND control = nullptr;
  EnumChildWindows(dialog, FindIconControl, reinterpret_cast<LPARAM>(&control));
  if (control == nullptr) return "none";
  RECT r{};
  GetWindowRect(control, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return "none";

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

// The text of the dialog's message: its static controls that are not icons.
std::string MessageText(HWND dialog) {
  std::string text;
  EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&text));
  return text;
}

int Usage() {
  std::fprintf(stderr, "usage: uiauto show|ok [--timeout SECONDS] [--out FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  DWORD timeoutMs = 30000;
  const char* outPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeoutMs = static_cast<DWORD>(std::atoi(argv[++i])) * 1000;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      outPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (verb != "show" && verb != "ok") return Usage();

  HWND dialog = WaitForDialog(timeoutMs);
  if (dialog == nullptr) {
    std::fprintf(stderr, "uiauto: no dialog appeared within %lu s\n", static_cast<unsigned long>(timeoutMs / 1000));
    return 1;
  }
  if (verb == "show") {
    FILE* out = outPath != nullptr ? std::fopen(outPath, "w") : stdout;
    if (out == nullptr) {
      std::fprintf(stderr, "uiauto: cannot write %s\n", outPath);
      return 2;
    }
    RECT r{};
    GetWindowRect(dialog, &r);
    std::fprintf(out, "title: %s\n", Escaped(WindowText(dialog)).c_str());
    std::fprintf(out, "icon: %s\n", IconName(dialog));
    std::fprintf(out, "text: %s\n", Escaped(MessageText(dialog)).c_str());
    std::fprintf(out, "rect: %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (out != stdout) std::fclose(out);
    else std::fflush(stdout);
    return 0;
  }
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  return 0;
}

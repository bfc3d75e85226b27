// uiauto: a small UI-automation helper for the tests and the demos. It reads
// and presses the set-up program's message dialog, and reads and works the
// controls of another program's window.
//
//   uiauto show [--timeout SECONDS] [--out FILE]
//       wait for the first top-level dialog window ("#32770") of any process;
//       print its title, icon kind, text (CR and LF written as \r, \n) and
//       its place on the screen ("rect: x y w h"), one "key: value" line
//       each, to standard output or to FILE
//   uiauto ok   [--timeout SECONDS]
//       wait for that dialog and press OK
//
// The window verbs find the visible top-level window titled TITLE, and a
// control of it by its number ID (its dialog item id):
//   uiauto rect   --window TITLE                print "rect: x y w h"
//   uiauto tabs   --window TITLE                print the control ids in Tab order
//   uiauto focus  --window TITLE                print the id of the control with the focus
//   uiauto alt    --window TITLE --text L       type Alt+L (a mnemonic)
//   uiauto get    --window TITLE --id ID        print the control's text
//   uiauto expect --window TITLE --id ID --text PART
//       wait until the control's text contains PART (on failure the text
//       it had goes to standard error)
//   uiauto set    --window TITLE --id ID --text TEXT   set the control's text
//   uiauto click  --window TITLE --id ID        press the button
//   uiauto key    --window TITLE --id ID --vk N post the key (virtual-key code N)
//   uiauto close  --window TITLE                close the window
//   uiauto gone   --window TITLE                wait until no such window is left
// Each waits up to --timeout SECONDS (default 30) for what it needs, and
// takes --desktop NAME to look in that desktop (a program in a virtual
// desktop of its own) and --out FILE for what it prints.
//
// Exit codes: 0 done, 1 the window, control or text did not come within
// the time limit (or the control could not be worked), 2 bad usage.
// Single-threaded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MessageDialog.h"
#include "WindowControls.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: uiauto show|ok [--timeout SECONDS] [--out FILE]\n"
               "       uiauto rect|tabs|focus|alt|get|expect|set|click|key|close|gone --window TITLE [--id ID] [--text TEXT]\n"
               "              [--vk N] [--desktop NAME] [--timeout SECONDS] [--out FILE]\n");
  return 2;
}

struct Args {
  std::string verb;
  DWORD timeoutMs = 30000;
  const char* outPath = nullptr;
  const char* window = nullptr;
  const char* desktop = nullptr;
  const char* text = nullptr;
  int id = -1;
  int vk = -1;
};

bool Parse(int argc, char** argv, Args& a) {
  if (argc < 2) return false;
  a.verb = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (opt == "--timeout") a.timeoutMs = static_cast<DWORD>(std::atoi(value)) * 1000;
    else if (opt == "--out") a.outPath = value;
    else if (opt == "--window") a.window = value;
    else if (opt == "--desktop") a.desktop = value;
    else if (opt == "--text") a.text = value;
    else if (opt == "--id") a.id = std::atoi(value);
    else if (opt == "--vk") a.vk = std::atoi(value);
    else return false;
  }
  return true;
}

// Writes the report to FILE or standard output; 2 when FILE cannot be written.
int Report(const Args& a, const std::string& text) {
  FILE* out = a.outPath != nullptr ? std::fopen(a.outPath, "w") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "uiauto: cannot write %s\n", a.outPath);
    return 2;
  }
  std::fputs(text.c_str(), out);
  if (out != stdout) std::fclose(out);
  else std::fflush(stdout);
  return 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "uiauto: %s\n", what.c_str());
  return 1;
}

std::string RectLine(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return "rect: " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
         " " + std::to_string(r.bottom - r.top) + "\n";
}

int MessageDialogVerb(const Args& a) {
  HWND dialog = uiauto::WaitForDialog(a.timeoutMs);
  if (dialog == nullptr) return Fail("no dialog appeared within " + std::to_string(a.timeoutMs / 1000) + " s");
  if (a.verb == "ok") {
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return 0;
  }
  return Report(a, "title: " + uiauto::Escaped(uiauto::WindowText(dialog)) + "\n" + "icon: " +
                       uiauto::IconName(dialog) + "\n" + "text: " + uiauto::Escaped(uiauto::MessageText(dialog)) +
                       "\n" + RectLine(dialog));
}

int WindowVerb(const Args& a) {
  const bool needsId = a.verb == "get" || a.verb == "expect" || a.verb == "set" || a.verb == "click" || a.verb == "key";
  if (a.window == nullptr || (needsId && a.id < 0) || ((a.verb == "expect" || a.verb == "set") && a.text == nullptr) ||
      (a.verb == "key" && a.vk < 0)) {
    return Usage();
  }
  const DWORD start = GetTickCount();
  const auto left = [&] {
    const DWORD spent = GetTickCount() - start;
    return spent < a.timeoutMs ? a.timeoutMs - spent : 0;
  };
  if (a.desktop != nullptr && !uiauto::UseDesktop(a.desktop, left())) {
    return Fail(std::string("no desktop \"") + a.desktop + "\"");
  }
  if (a.verb == "gone") {
    return uiauto::WaitForWindowGone(a.window, left()) ? 0 : Fail(std::string("\"") + a.window + "\" is still open");
  }
  HWND w = uiauto::WaitForWindow(a.window, left());
  if (w == nullptr) return Fail(std::string("no window \"") + a.window + "\" appeared");
  if (a.verb == "rect") return Report(a, RectLine(w));
  if (a.verb == "tabs") return Report(a, uiauto::TabOrder(w) + "\n");
  if (a.verb == "focus") return Report(a, std::to_string(uiauto::FocusedId(w)) + "\n");
  if (a.verb == "alt") {
    if (a.text == nullptr || std::strlen(a.text) != 1) return Usage();
    return uiauto::PostMnemonic(w, a.text[0]) ? 0 : Fail("cannot post the key");
  }
  if (a.verb == "close") return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : Fail("cannot close the window");

  HWND control = GetDlgItem(w, a.id);
  if (control == nullptr) return Fail("the window has no control " + std::to_string(a.id));
  if (a.verb == "get") return Report(a, uiauto::ControlText(control) + "\n");
  if (a.verb == "expect") {
    if (uiauto::WaitForText(control, a.text, left())) return 0;
    return Fail("control " + std::to_string(a.id) + " shows \"" + uiauto::Escaped(uiauto::ControlText(control)) +
                "\", not \"" + a.text + "\"");
  }
  if (a.verb == "set") return uiauto::SetControlText(control, a.text) ? 0 : Fail("cannot set the text");
  if (a.verb == "click") return uiauto::ClickButton(control) ? 0 : Fail("cannot press the button");
  return uiauto::PostKey(control, static_cast<UINT>(a.vk)) ? 0 : Fail("cannot post the key");
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!Parse(argc, argv, a)) return Usage();
  if (a.verb == "show" || a.verb == "ok") return MessageDialogVerb(a);
  if (a.verb == "rect" || a.verb == "tabs" || a.verb == "focus" || a.verb == "alt" || a.verb == "get" || a.verb == "expect" || a.verb == "set" || a.verb == "click" ||
      a.verb == "key" || a.verb == "close" || a.verb == "gone") {
    return WindowVerb(a);
  }
  return Usage();
}

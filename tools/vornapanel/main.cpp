// vornapanel.exe [--card N]: a window that shows a Vorna-PCI card at a glance
// (see PanelWindow.h for the window, CardWorker.h for the card work). The
// main thread is the window's thread; a usage error is shown in a message
// box and ends the program with exit code 2.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Options.h"
#include "driverx/DrvX_Dyn.h"
#include "PanelWindow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  vornapanel::Options options;
  std::string error;
  if (!vornapanel::ParseOptions(args, options, error)) {
    const std::string text = error + "\n\n" + vornapanel::kUsage;
    MessageBoxA(nullptr, text.c_str(), "vornapanel", MB_ICONERROR | MB_OK);
    return 2;
  }

  // The toolkit is bound before the card worker starts and freed after the
  // window (and with it the worker) is gone.
  const drvx::DriverXModule driverx;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  vornapanel::PanelWindow window(options.card);
  if (!window.Create(instance, show)) return 1;
  return window.Run();
}

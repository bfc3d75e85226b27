// The set-up sequence. Single-threaded: runs on the main thread only.
#include "setup/SetupFlow.h"

#include <windows.h>

#include <memory>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "utils/PathUtils.h"

namespace {

// The guarded region: any exception ends it; the caller reports it.
void InstallDriver(SetupState& state, CommandRunner run) {
  using namespace setup_text;
  state.SystemDir = GetSystemDir();
  state.AppDir = GetAppDir();
  // The driver file comes from the program's own folder only. Without that
  // folder the name would be resolved against the current folder, where
  // anyone may have left a file of that name: nothing is copied, and the
  // installation has failed.
  if (!IsAbsolutePath(state.AppDir)) throw plat::Exception("The program's folder is not known.");
  // Never overwrites an existing driver file; the outcome of the copy does not
  // decide the result.
  const std::string source = state.AppDir + kDriverFile;
  const std::string destination = state.SystemDir + kDriverDestination;
  CopyFileA(source.c_str(), destination.c_str(), TRUE);

  state.CardInterface->SetupDriver(true);

  // The service commands run the system's own net.exe by its full path; with
  // no system directory known there is no such path, and they do not run.
  if (!state.SystemDir.empty()) {
    const std::string net = state.SystemDir + kNetProgram;
    run(net, kStopService);
    run(net, kStartService);
  }
  plat::MessageDlg(kSuccess, plat::DialogType::Information);
}

}  // namespace

SetupState RunSetupFlow(CommandRunner run) {
  SetupState state;
  // Created outside the guarded region: a failure here is not the flow's to report.
  const std::unique_ptr<TIFACE_PCIT> card = std::make_unique<TIFACE_PCIT>();
  state.CardInterface = card.get();
  try {
    InstallDriver(state, run);
  } catch (...) {
    // The exception's own text is never shown.
    const std::string message = drvx::DriverXLib == nullptr
                                    ? std::string(setup_text::kFailure) + '\r' + setup_text::kLibraryMissing
                                    : std::string(setup_text::kFailure);
    plat::MessageDlg(message, plat::DialogType::Error);
  }
  state.CardInterface = nullptr;
  return state;
}

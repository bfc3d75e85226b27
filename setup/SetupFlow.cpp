// The set-up sequence. Single-threaded: runs on the main thread only.
#include "setup/SetupFlow.h"

#include <windows.h>

#include <memory>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "setup/SetupLog.h"
#include "utils/PathUtils.h"

namespace {

std::string Shown(const std::string& folder) { return folder.empty() ? "(none)" : folder; }

std::string ToolkitLibraryLine() {
  if (drvx::DriverXLib == nullptr) {
    return "toolkit library: DRVX40.DLL not loaded (looked for in the program's folder and the system folder)";
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(drvx::DriverXLib, path, MAX_PATH);
  return std::string("toolkit library: ") + path;
}

void RunCommand(CommandRunner run, SetupLog& log, const std::string& program, const std::string& commandLine) {
  const RunOutcome outcome = run(program, commandLine);
  if (outcome.started) {
    log.Line(commandLine + ": exit code " + std::to_string(outcome.code));
  } else {
    log.Line(commandLine + ": not started: " + SystemMessage(outcome.code));
  }
}

// The guarded region: any exception ends it; the caller reports it.
void InstallDriver(SetupState& state, CommandRunner run, SetupLog& log) {
  using namespace setup_text;
  state.SystemDir = GetSystemDir();
  log.Line("system folder: " + Shown(state.SystemDir));
  state.AppDir = GetAppDir();
  log.Line("program folder: " + Shown(state.AppDir));
  // The driver file comes from the program's own folder only. Without that
  // folder the name would be resolved against the current folder, where
  // anyone may have left a file of that name: nothing is copied, and the
  // installation has failed.
  if (!IsAbsolutePath(state.AppDir)) throw plat::Exception("The program's folder is not known.");
  // Never overwrites an existing driver file; the outcome of the copy does not
  // decide the result.
  const std::string source = state.AppDir + kDriverFile;
  const std::string destination = state.SystemDir + kDriverDestination;
  if (CopyFileA(source.c_str(), destination.c_str(), TRUE)) {
    log.Line("copy " + source + " to " + destination + ": copied");
  } else {
    log.Line("copy " + source + " to " + destination + ": not copied: " + SystemMessage(GetLastError()) +
             " (the set-up goes on)");
  }

  log.Line("driver set-up: installing the driver and configuring the device class");
  state.CardInterface->SetupDriver(true);
  log.Line("driver set-up: done");

  // The service commands run the system's own net.exe by its full path; with
  // no system directory known there is no such path, and they do not run.
  if (!state.SystemDir.empty()) {
    const std::string net = state.SystemDir + kNetProgram;
    RunCommand(run, log, net, kStopService);
    RunCommand(run, log, net, kStartService);
  } else {
    log.Line("service restart: skipped (no system folder)");
  }
  log.Line(std::string("outcome: ") + kSuccess);
  plat::MessageDlg(kSuccess, plat::DialogType::Information);
  state.Succeeded = true;
}

// The text of the exception being handled, for the log only.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace

SetupState RunSetupFlow(CommandRunner run, SetupLog& log) {
  SetupState state;
  log.Line(ToolkitLibraryLine());
  // Created outside the guarded region: a failure here is not the flow's to report.
  const std::unique_ptr<TIFACE_PCIT> card = std::make_unique<TIFACE_PCIT>();
  state.CardInterface = card.get();
  try {
    InstallDriver(state, run, log);
  } catch (...) {
    log.Line("failed: " + CurrentExceptionText());
    // The exception's own text is never shown.
    const std::string message = drvx::DriverXLib == nullptr
                                    ? std::string(setup_text::kFailure) + '\r' + setup_text::kLibraryMissing
                                    : std::string(setup_text::kFailure);
    log.Line("outcome: " + message);
    plat::MessageDlg(message, plat::DialogType::Error);
  }
  state.CardInterface = nullptr;
  return state;
}

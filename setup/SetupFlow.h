// The set-up flow: copies the toolkit's kernel driver from the program's own
// folder into the system's driver folder, has the card interface install the
// driver and register the card's device class, restarts the driver service
// and reports the outcome in one message dialog. When the program's folder
// cannot be known, nothing is copied or installed and the dialog reports the
// failure. Every step and its outcome go to the log, the exception's own text
// included (the dialog never shows it). Runs once, on the main thread; starts
// no thread.
#pragma once

#include <string>

#include "setup/RunAndWait.h"

class SetupLog;
class TIFACE_PCIT;

// The fixed texts of the flow.
namespace setup_text {
constexpr const char* kDriverFile = "Driverx.sys";
constexpr const char* kDriverDestination = "drivers\\Driverx.sys";
constexpr const char* kNetProgram = "net.exe";
constexpr const char* kStopService = "net stop driverx";
constexpr const char* kStartService = "net start driverx";
constexpr const char* kSuccess = "DriverX installation successful.";
constexpr const char* kFailure = "DriverX installation failed !!";
constexpr const char* kLibraryMissing = "Unable to load DRVX40.DLL.";
}  // namespace setup_text

// What the flow works with; written by the flow, read by nothing else (tests
// look at it afterwards).
struct SetupState {
  std::string SystemDir;                 // the system directory, ending in a backslash
  std::string AppDir;                    // the program's directory in long form, ending in a backslash
  TIFACE_PCIT* CardInterface = nullptr;  // the flow's card interface object, while it exists
  bool Succeeded = false;                // the success message was shown
};

// Starts one command and waits for it: (full program path, command line).
using CommandRunner = RunOutcome (*)(const std::string& program, const std::string& commandLine);

// Runs the whole flow and returns what it worked with. `run` starts the two
// service commands (RunAndWait, unless a test watches them); `log` takes a
// line for every step (a log that was never opened writes nothing).
SetupState RunSetupFlow(CommandRunner run, SetupLog& log);

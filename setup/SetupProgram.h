// The set-up program as a whole, after start-up: reads the command line
// (SetupOptions.h), opens the log, runs the set-up flow with or without its
// dialog and gives the exit code. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "setup/SetupFlow.h"

// `args` are the arguments after the program name. Returns the process's
// exit code (SetupOptions.h): without options, the flow as it always was,
// with its dialog and exit code 0.
int RunSetupProgram(const std::vector<std::wstring>& args, CommandRunner run);

// The program's own command line, split as the system splits it (without the
// program name).
std::vector<std::wstring> ProgramArguments();

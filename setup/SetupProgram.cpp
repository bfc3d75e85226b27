// The set-up program after start-up (see SetupProgram.h).
#include "setup/SetupProgram.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <utility>

#include "platform/Dialogs.h"
#include "setup/SetupLog.h"
#include "setup/SetupOptions.h"

namespace {

// Writes `text` to the standard handle when the program has one (a console
// it was started from, or a redirection); returns false when there is none.
bool WriteToStandardHandle(DWORD which, const std::string& text) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
    // A program of the windows subsystem started from a console has no
    // handles of its own; the console of the process that started it has.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    out = GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  }
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

// Usage and refusals go to the console when there is one; otherwise to a
// dialog, unless the run is quiet.
void Tell(const std::string& text, plat::DialogType type, bool quiet) {
  const DWORD which = type == plat::DialogType::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  if (WriteToStandardHandle(which, text)) return;
  if (!quiet) plat::MessageDlg(text, type);
}

std::string OptionsLine(const SetupOptions& options) {
  std::string line = "VornaSetup started; options:";
  if (!options.quiet && !options.log) line += " none";
  if (options.quiet) line += " /quiet";
  if (options.log) line += " /log";
  return line;
}

// Restores the real dialog when the run ends.
class DialogsSilenced {
public:
  DialogsSilenced() : previous_(plat::SetMessageDlgHandler([](const std::string&, plat::DialogType) {})) {}
  ~DialogsSilenced() { plat::SetMessageDlgHandler(std::move(previous_)); }
  DialogsSilenced(const DialogsSilenced&) = delete;
  DialogsSilenced& operator=(const DialogsSilenced&) = delete;

private:
  plat::MessageDlgHandler previous_;
};

int Install(const SetupOptions& options, CommandRunner run, SetupLog& log) {
  log.Line(OptionsLine(options));
  std::optional<DialogsSilenced> silenced;
  if (options.quiet) silenced.emplace();
  const SetupState state = RunSetupFlow(run, log);
  const int code = !options.quiet || state.Succeeded ? setup_exit::kSuccess : setup_exit::kFailure;
  log.Line("exit code: " + std::to_string(code));
  return code;
}

}  // namespace

int RunSetupProgram(const std::vector<std::wstring>& args, CommandRunner run) {
  SetupOptions options;
  std::string error;
  if (!ParseSetupOptions(args, options, error)) {
    Tell("VornaSetup: " + error + "\r\n\r\n" + SetupUsage(), plat::DialogType::Error, options.quiet);
    return setup_exit::kBadArguments;
  }
  if (options.help) {
    Tell(SetupUsage(), plat::DialogType::Information, options.quiet);
    return setup_exit::kSuccess;
  }
  SetupLog log;
  if (options.log && !log.Open(options.logPath, error)) {
    Tell("VornaSetup: the log file cannot be written: " + error + "\r\n", plat::DialogType::Error, options.quiet);
    return setup_exit::kLogFailure;
  }
  return Install(options, run, log);
}

std::vector<std::wstring> ProgramArguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  if (words == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(words[i]);
  LocalFree(words);
  return args;
}

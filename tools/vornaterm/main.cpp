// vornaterm: a terminal for one Vorna-PCI card. Without commands it is an
// interactive prompt; with commands it sends each, prints its reply and
// exits (exit codes in Diagnostics.h). Every failure is one line on stderr.
//
// Threads: the main thread (command line, Open, commands, built-ins, stdin)
// and the session's line pump (Session.h). The card object lives on the main
// thread's stack and outlives the session, which joins its pump first.
#include <iostream>
#include <string>
#include <vector>

#include "Builtins.h"
#include "Console.h"
#include "DeviceCheck.h"
#include "Diagnostics.h"
#include "LineText.h"
#include "Options.h"
#include "RecordHook.h"
#include "Session.h"
#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"

namespace vornaterm {
namespace {

// One command or built-in: shows its reply or its error line and returns
// kExitOk or the exit code of the failure; sets quit on :quit.
int RunOne(const std::string& text, TIFACE_PCIT& card, Session& session, Console& console, const Options& options,
           bool& quit) {
  if (IsBuiltin(text)) {
    Builtin builtin;
    std::string error;
    if (!ParseBuiltin(text, builtin, error)) {
      console.Err("vornaterm: " + error);
      return kExitUsage;
    }
    if (builtin.kind == BuiltinKind::kQuit) {
      quit = true;
      return kExitOk;
    }
    if (builtin.kind == BuiltinKind::kHelp) {
      console.Prompt(BuiltinHelp());
      return kExitOk;
    }
    try {
      console.Out(RunBuiltin(card, builtin));
      session.RestoreTimeout();
      return kExitOk;
    } catch (const plat::Exception& e) {
      session.RestoreTimeout();
      const Diagnosis d = DiagnoseCommandFailure(e.Message(), options.timeoutMs);
      console.Err(ErrorLine(text, e.Message(), d));
      return d.exitCode;
    }
  }
  const Reply reply = session.Exchange(text);
  if (reply.ok) return kExitOk;  // the session has shown it
  const Diagnosis d = DiagnoseCommandFailure(reply.error, options.timeoutMs);
  console.Err(ErrorLine("\"" + text + "\"", reply.error, d));
  return d.exitCode;
}

int RunCommands(TIFACE_PCIT& card, Session& session, Console& console, const Options& options) {
  bool quit = false;
  for (const std::string& command : options.commands) {
    const int code = RunOne(command, card, session, console, options, quit);
    if (code != kExitOk) return code;
    if (quit) return kExitOk;
  }
  session.Listen(options.listenMs);
  return kExitOk;
}

bool StdinIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int RunInteractive(TIFACE_PCIT& card, Session& session, Console& console, const Options& options) {
  const bool prompt = StdinIsConsole();
  if (prompt) console.Out("Card " + std::to_string(options.card) + " is open. :help lists the built-in commands, :quit leaves.");
  bool quit = false;
  std::string line;
  while (!quit) {
    if (prompt) console.Prompt("vorna> ");
    if (!std::getline(std::cin, line)) break;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    (void)RunOne(line, card, session, console, options, quit);  // errors are shown; the prompt goes on
  }
  return kExitOk;
}

// Built-ins in the command list are checked before the card is opened, so
// that a typo costs no Open.
bool CheckBuiltins(const Options& options, Console& console) {
  for (const std::string& command : options.commands) {
    Builtin builtin;
    std::string error;
    if (IsBuiltin(command) && !ParseBuiltin(command, builtin, error)) {
      console.Err("vornaterm: " + error);
      return false;
    }
  }
  return true;
}

int Run(const Options& options, Console& console) {
  const drvx::DriverXModule driverx;
  if (!options.checkDevicePath.empty()) return CheckDeviceFile(options.checkDevicePath, console);
  TIFACE_PCIT card;
  if (options.trace) {
    card.OnTrace = [&console](TIFACE_GER*, std::int32_t direction, const std::string& text) {
      console.Out((direction == 1 ? "[to card] " : "[from card] ") + DisplayLine(text));
    };
  }
  RecordHook record(options, card);
  try {
    card.Open(0, options.card);
  } catch (const plat::Exception& e) {
    const Diagnosis d = DiagnoseOpenFailure(e.Message(), options.card);
    console.Err(ErrorLine("card " + std::to_string(options.card), e.Message(), d));
    return d.exitCode;
  }
  Session session(card, console, options.timeoutMs);
  session.Start();
  const int code = options.commands.empty() ? RunInteractive(card, session, console, options)
                                            : RunCommands(card, session, console, options);
  session.Stop();
  return record.Finish(console, code);
}

}  // namespace
}  // namespace vornaterm

int main(int argc, char** argv) {
  using namespace vornaterm;
  Console console;
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    console.Err("vornaterm: " + error + " (vornaterm --help shows the usage)");
    return kExitUsage;
  }
  if (options.help) {
    console.Prompt(UsageText() + "\n" + BuiltinHelp());
    return kExitOk;
  }
  if (!CheckBuiltins(options, console)) return kExitUsage;
  try {
    return Run(options, console);
  } catch (const std::exception& e) {
    console.Err(std::string("vornaterm: ") + e.what());
  } catch (...) {
    console.Err("vornaterm: unexpected failure");
  }
  return kExitFailed;
}

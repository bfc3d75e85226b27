// vornaterm: a terminal for one Vorna-PCI card. Without commands it is an
// interactive prompt (or runs the lines of a pipe or file); with commands it
// sends each, prints its reply and exits; --list shows the cards there are.
// Exit codes in Diagnostics.h. Every failure is one line on stderr.
//
// Threads: the main thread (command line, Open, commands, built-ins, waits),
// the session's line pump (Session.h), the input reader (LineInput.h) and
// the system's Ctrl-C handler thread (CtrlC.h). The card object lives on the
// main thread's stack and outlives the session, which joins its pump first.
#include <memory>
#include <string>
#include <vector>

#include "Builtins.h"
#include "CardList.h"
#include "Console.h"
#include "CtrlC.h"
#include "DeviceCheck.h"
#include "Diagnostics.h"
#include "LineInput.h"
#include "Options.h"
#include "PromptEditor.h"
#include "RecordHook.h"
#include "Session.h"
#include "TraceLog.h"
#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"

namespace vornaterm {
namespace {

const char* const kPrompt = "vorna> ";

struct Context {
  TIFACE_PCIT& card;
  Session& session;
  Console& console;
  const Options& options;
};

// A wait ended by Ctrl-C: the line the user was on is closed.
int Interrupted(Console& console) {
  console.Write("\n");
  return kExitInterrupted;
}

int Failure(Console& console, const std::string& context, const CardError& error, std::int32_t replyTimeoutMs) {
  const Diagnosis d = DiagnoseCommandFailure(error.kind, replyTimeoutMs);
  console.Err(ErrorLine(context, error.message, d));
  return d.exitCode;
}

// A failed open as vornaterm tells it: the reason, and what the toolkit can
// add to it.
OpenFailure OpenFailureOf(const std::exception& e, std::uint16_t card) {
  OpenFailure failure;
  failure.message = e.what();
  const auto* init = dynamic_cast<const EInitIFACE*>(&e);
  if (init == nullptr) return failure;
  failure.init = true;
  failure.reason = init->Reason();
  if (failure.reason == TInitReason::ToolkitMissing) failure.detail = drvx::LibrarySearchPlaces();
  if (failure.reason == TInitReason::DeviceFileRefused) failure.detail = drvx::DeviceRefusal(card);
  return failure;
}

int OpenFailed(Console& console, const std::string& context, const std::exception& e, std::uint16_t card) {
  const OpenFailure failure = OpenFailureOf(e, card);
  const Diagnosis d = DiagnoseOpenFailure(failure, card);
  console.Err(ErrorLine(context, failure.message, d));
  return d.exitCode;
}

int RunCardCommand(const std::string& text, const Context& c) {
  const std::string tooLong = CheckCommandLength(text);
  if (!tooLong.empty()) {
    c.console.Err("vornaterm: " + QuoteCommand(text) + ": " + tooLong);
    return kExitFailed;
  }
  const Reply reply = c.session.Exchange(text);
  switch (reply.outcome) {
    case Reply::Outcome::kAnswered: return kExitOk;  // the pump has shown it
    case Reply::Outcome::kInterrupted: return Interrupted(c.console);
    case Reply::Outcome::kTimedOut:
      c.console.Err("vornaterm: " + QuoteCommand(text) + ": no reply within " + std::to_string(c.options.timeoutMs) +
                    " ms -- a reply that comes later is shown [late] (a longer --timeout may help)");
      return kExitNoAnswer;
    case Reply::Outcome::kFailed: break;
  }
  return Failure(c.console, QuoteCommand(text), reply.error, c.options.timeoutMs);
}

// One command or built-in: shows its reply or its error line and returns
// kExitOk or the exit code of the failure; sets quit on :quit.
int RunOne(const std::string& text, const Context& c, bool& quit) {
  if (!IsBuiltin(text)) return RunCardCommand(text, c);
  Builtin builtin;
  std::string error;
  if (!ParseBuiltin(text, builtin, error)) {
    c.console.Err("vornaterm: " + error);
    return kExitUsage;
  }
  switch (builtin.kind) {
    case BuiltinKind::kQuit: quit = true; return kExitOk;
    case BuiltinKind::kHelp: c.console.Write(BuiltinHelp()); return kExitOk;
    case BuiltinKind::kSend: {
      const std::string tooLong = CheckCommandLength(builtin.text);
      if (!tooLong.empty()) {
        c.console.Err("vornaterm: :send " + QuoteCommand(builtin.text) + ": " + tooLong);
        return kExitFailed;
      }
      const CardError failed = c.session.Send(builtin.text);
      return failed.message.empty() ? kExitOk : Failure(c.console, ":send " + QuoteCommand(builtin.text), failed, 0);
    }
    case BuiltinKind::kRead:
      return c.session.Listen(builtin.given ? static_cast<std::int32_t>(builtin.first) : c.options.timeoutMs)
                 ? kExitOk
                 : Interrupted(c.console);
    case BuiltinKind::kClear:
      if (!c.session.ClearInput()) return Interrupted(c.console);
      c.console.Out("input cleared");
      return kExitOk;
    default: break;
  }
  try {
    c.console.Out(RunBuiltin(c.card, builtin));
    return kExitOk;
  } catch (const plat::Exception& e) {
    return Failure(c.console, text, CardError::From(e), 0);  // a built-in waits for the card's data, not a reply
  }
}

// The commands of the command line: the first failure ends the run.
int RunCommands(const Context& c) {
  bool quit = false;
  for (const std::string& command : c.options.commands) {
    const int code = RunOne(command, c, quit);
    if (code != kExitOk) return code;
    if (quit) return kExitOk;
  }
  c.session.Settle();  // the lines that follow the last reply
  return c.session.Listen(c.options.listenMs) ? kExitOk : Interrupted(c.console);
}

// Lines of standard input until :quit, end of input or Ctrl-C at the prompt;
// returns the worst failure met (130 at once for Ctrl-C during a wait). At a
// console each line is typed at a prompt; from a pipe or a file there is none.
int RunInput(const Context& c, const CtrlC& ctrlC) {
  std::unique_ptr<PromptEditor> editor;
  std::unique_ptr<LineInput> piped;
  if (PromptEditor::Available()) {
    editor = std::make_unique<PromptEditor>(c.console);
    c.console.Out("Card " + std::to_string(c.options.card) + " is open. :help lists the built-in commands, :quit leaves.");
  } else {
    piped = std::make_unique<LineInput>();
  }
  int worst = kExitOk;
  bool quit = false;
  while (!quit) {
    std::string line;
    LineInput::Result got;
    if (editor) {
      c.session.Settle();  // the lines that follow a reply come before the prompt
      got = editor->Next(kPrompt, line, ctrlC.Event());
    } else {
      got = piped->Next(line, ctrlC.Event());
    }
    if (got == LineInput::Result::kEnd) c.session.Settle();  // the lines that follow the last reply
    if (got != LineInput::Result::kLine) break;  // end of input, or Ctrl-C at the prompt: leave
    if (line.empty()) continue;
    const int code = RunOne(line, c, quit);
    if (code == kExitInterrupted) return code;
    worst = Worst(worst, code);  // errors are shown; the run goes on
  }
  return worst;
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

int ListCards(Console& console) {
  const drvx::DriverXModule driverx;
  try {
    for (const std::string& line : FormatCards(FindCards(kListLastCard), kListLastCard)) console.Out(line);
    return kExitOk;
  } catch (const plat::Exception& e) {
    return OpenFailed(console, "--list", e, 0);
  }
}

int Run(const Options& options, Console& console) {
  const CtrlC ctrlC;
  TraceLog trace(console, options.trace, options.logFile);
  const drvx::DriverXModule driverx;
  if (!options.checkDevicePath.empty()) return CheckDeviceFile(options.checkDevicePath, console);
  if (!RecordHook::CheckTarget(options, console)) return kExitUsage;
  TIFACE_PCIT card;
  if (options.trace || !options.logFile.empty()) {
    card.OnTrace = [&trace](TIFACE_GER*, std::int32_t direction, const std::string& text) { trace.Line(direction, text); };
  }
  RecordHook record(options, card);
  try {
    card.Open(0, options.card);
  } catch (const plat::Exception& e) {
    return OpenFailed(console, "card " + std::to_string(options.card), e, options.card);
  }
  Session session(card, console, options.timeoutMs, ctrlC.Event());
  session.Start();
  const Context context{card, session, console, options};
  const int code = options.commands.empty() ? RunInput(context, ctrlC) : RunCommands(context);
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
    console.Write(UsageText() + "\n" + BuiltinHelp());
    return kExitOk;
  }
  if (!CheckBuiltins(options, console)) return kExitUsage;
  try {
    return options.list ? ListCards(console) : Run(options, console);
  } catch (const std::exception& e) {
    console.Err(std::string("vornaterm: ") + e.what());
  } catch (...) {
    console.Err("vornaterm: unexpected failure");
  }
  return kExitFailed;
}

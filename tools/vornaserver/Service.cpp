// vornaserver as a service (see Service.h).
#include "Service.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "EventLog.h"
#include "Server.h"
#include "StopSignal.h"

namespace vornaserver {

namespace {

// Owns a service manager or service handle.
class ServiceHandle {
public:
  // Takes ownership of the handle. Null is accepted, since the service calls return null on
  // failure; callers test the object before using get().
  explicit ServiceHandle(SC_HANDLE h) noexcept : h_(h) {}
  ~ServiceHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  // A copy would close the same handle a second time.
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }

private:
  SC_HANDLE h_;
};

std::string ProgramPath() {
  char path[MAX_PATH] = {};
  // A null module handle asks for the file of the running program itself.
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

std::string SystemError(DWORD code) {
  char text[256] = {};
  // Inserts are ignored because no arguments are passed for placeholders such as %1 in a system
  // message. When the system has no text for the code, n is 0 and only "error N" is returned.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

// One argument as the C runtime's command line parsing reads it back.
std::string Quote(const std::string& arg) {
  // An empty argument must still be written as a pair of quotes, or it would vanish from the
  // command line. Backslashes alone need no quoting, because they are special only in front of a
  // quote.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, n
    // of them become 2n + 1, the last one escaping the quote: one backslash and a quote become
    // three backslashes and a quote. Before any other character they stay as they are.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote follows directly, so trailing backslashes are doubled; a folder name ending
  // in one backslash gets two, and the quote still ends the argument.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "vornaserver: %s\n", what.c_str());
  return kExitFailed;
}

// The running service's context for the dispatcher's callbacks.
struct ServiceContext {
  // options and stop are borrowed from RunService's caller and outlive the dispatcher call; status
  // stays null until ServiceMain has registered the control handler.
  const Options* options;
  StopSignal* stop;
  SERVICE_STATUS_HANDLE status;
};
// Set only while RunService is in the dispatcher; the callbacks use it without a null check.
ServiceContext* g_service = nullptr;

// Stop and shutdown are accepted only in the running state. A nonzero exitCode goes into the
// service-specific field, with ERROR_SERVICE_SPECIFIC_ERROR telling the manager to look there:
// kExitFailed is shown as specific code 1. The pending states carry a wait hint of 5000 ms.
void Report(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  s.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  s.dwServiceSpecificExitCode = exitCode;
  s.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 5000;
  SetServiceStatus(g_service->status, &s);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    // Reported before the stop is raised: once it is, ServiceMain on its own thread may report
    // STOPPED, and a pending report after that would contradict it.
    Report(SERVICE_STOP_PENDING);
    g_service->stop->Raise();
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  g_service->status = RegisterServiceCtrlHandlerExA(kServiceName, &OnServiceControl, nullptr);
  // Without a status handle no state can be reported, so there is nothing left to do.
  if (g_service->status == nullptr) return;
  Report(SERVICE_START_PENDING);
  const Options& options = *g_service->options;
  EventLog log(options.logFile.empty() ? DefaultServiceLog() : options.logFile, false);
  log.Write("service started");
  // RunServer returns only when serving is over, so running is reported before it opens the cards.
  // A card or port that cannot be opened then ends the service with code 1.
  Report(SERVICE_RUNNING);
  const int code = RunServer(options, log, g_service->stop->Event(), false);
  g_service->stop->Finished();
  log.Write("service stopped");
  // Comes last, since the dispatcher call in RunService can return once the service is stopped,
  // and g_service is then cleared.
  Report(SERVICE_STOPPED, static_cast<DWORD>(code));
}

}  // namespace

// Built from the program's own path because a service does not start in the program's folder. The
// slash is kept, so C:\tools\vornaserver.exe gives C:\tools\vornaserver.log.
std::string DefaultServiceLog() {
  std::string path = ProgramPath();
  const std::size_t slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vornaserver.log";
}

int InstallService(const Options& options) {
  std::string command = Quote(ProgramPath()) + " --service";
  for (const std::string& arg : options.serviceArgs) command += " " + Quote(arg);
  // Writes the default log into the command, so the installed command line shows where the service
  // logs.
  if (options.logFile.empty()) command += " --log " + Quote(DefaultServiceLog());
  const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return Fail("cannot reach the service manager: " + SystemError(GetLastError()));
  const ServiceHandle service(CreateServiceA(manager.get(), kServiceName, "Vorna-PCI card server", SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                             command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) return Fail("cannot install the service \"vornaserver\": " + SystemError(GetLastError()));
  std::printf("service \"vornaserver\" installed; it starts at boot as: %s\n", command.c_str());
  return kExitOk;
}

int RemoveService() {
  const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Fail("cannot reach the service manager: " + SystemError(GetLastError()));
  const ServiceHandle service(OpenServiceA(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) return Fail("cannot open the service \"vornaserver\": " + SystemError(GetLastError()));
  SERVICE_STATUS status{};
  // Fails when the service is not running, and the removal goes straight on. Otherwise the loop
  // polls for up to 50 times 100 ms, about 5 seconds. A service still running after that is only
  // marked for deletion and disappears once it has stopped and its handles are closed.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    for (int i = 0; i < 50 && QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED; ++i) {
      Sleep(100);
    }
  }
  if (!DeleteService(service.get())) return Fail("cannot remove the service \"vornaserver\": " + SystemError(GetLastError()));
  std::printf("service \"vornaserver\" removed\n");
  return kExitOk;
}

int RunService(const Options& options, StopSignal& stop) {
  ServiceContext context{&options, &stop, nullptr};
  g_service = &context;
  char name[] = "vornaserver";
  // The entry of two nulls ends the table.
  const SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  const BOOL dispatched = StartServiceCtrlDispatcherA(table);
  // Read at once, before another call can replace the error code. The dispatcher blocks until the
  // service has stopped, and fails straight away when the program was not started by the service
  // manager.
  const DWORD error = GetLastError();
  g_service = nullptr;
  if (!dispatched) return Fail("--service is for the service manager: " + SystemError(error));
  return kExitOk;
}

}  // namespace vornaserver

// Service: vornaserver under the system's service manager. Install
// registers a service "vornaserver" that starts at boot and runs this
// program with "--service" and the options given (and --log beside the
// program when none was named); Remove stops and deletes it; Run is the
// service's side: the dispatcher, the control handler (stop and shutdown
// raise the process's stop) and the status reports around RunServer.
//
// Threads: Install and Remove on the main thread. Run blocks the main
// thread in the dispatcher; the service's main runs on a dispatcher thread
// and the control handler on the main thread. The service's context (its
// options, its stop and its status handle) is the one state the dispatcher
// callbacks reach, held in a file-level pointer while Run runs.
#pragma once

#include <string>

#include "Options.h"

namespace vornaserver {

class StopSignal;

constexpr const char* kServiceName = "vornaserver";

// Each returns an exit code and has written one line for a person.
int InstallService(const Options& options);
int RemoveService();
int RunService(const Options& options, StopSignal& stop);

// The file beside the program a service logs to when --log names none.
std::string DefaultServiceLog();

}  // namespace vornaserver

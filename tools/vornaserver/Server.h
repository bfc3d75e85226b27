// Server: every served card with its link, relay, pump, writer and port,
// opened and started in that order and stopped and closed in the reverse
// one. RunServer opens every card (a card that cannot be opened ends the run
// with the library's message), binds every port, reports each port as
// listening, serves until the stop event is set, then closes every
// connection and every card through the library.
//
// Threads: RunServer on the calling thread; each card adds its pump, writer and
// port threads, all joined before Run returns.
#pragma once

#include <windows.h>

#include <string>

#include "Options.h"

namespace vornaserver {

class EventLog;

// Exit codes of the program.
enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Serves until `stop` (a manual-reset event) is set; returns an exit code.
// console: the "card N: listening on ..." lines also go to standard output
// (a service has none; the log has them either way).
int RunServer(const Options& options, EventLog& log, HANDLE stop, bool console);

}  // namespace vornaserver

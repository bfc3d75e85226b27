// Server: every served card with its link, relay, pump, writer and port,
// opened and started in that order and stopped and closed in the reverse
// one. Run opens every card (a card that cannot be opened ends the run
// with the library's message), binds every port, reports each port as
// listening, serves until the stop event is set, then closes every
// connection and every card through the library.
//
// Threads: Run on the calling thread; each card adds its pump, writer and
// port threads, all joined before Run returns.
#pragma once

#include <windows.h>

#include <string>

#include "Options.h"

namespace vornaserver {

class EventLog;

// Exit codes of the program.
enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// report: where the "card N: listening on ..." lines and failures go for a
// person (standard output and error; a service has none).
int RunServer(const Options& options, EventLog& log, HANDLE stop, bool console);

}  // namespace vornaserver

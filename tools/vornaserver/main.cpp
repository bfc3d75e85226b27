// vornaserver: offers Vorna-PCI cards over the network as instrument
// sockets (one raw TCP port a card carrying text lines), for PyVISA, nc and
// any VISA library. Exit codes: 0 stopped after serving, 1 a card or port
// could not be opened, 2 a usage error. See Options.cpp for the usage.
//
// Threads: the main thread parses, opens and waits (Server.h); every card
// adds three threads of its own; the system's console handler thread and,
// as a service, the dispatcher's threads only raise the stop.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "EventLog.h"
#include "Options.h"
#include "Server.h"
#include "Service.h"
#include "StopSignal.h"

#ifndef VORNASERVER_VERSION
#define VORNASERVER_VERSION "0"
#endif

int main(int argc, char** argv) {
  using namespace vornaserver;
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "vornaserver: %s (vornaserver --help shows the usage)\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("vornaserver %s\n", VORNASERVER_VERSION);
    return kExitOk;
  }
  try {
    if (options.installService) return InstallService(options);
    if (options.removeService) return RemoveService();
    StopSignal stop;
    if (options.runAsService) return RunService(options, stop);
    EventLog log(options.logFile, true);
    if (!log.FileOpen()) {
      std::fprintf(stderr, "vornaserver: --log %s: cannot open the file for appending\n", options.logFile.c_str());
      return kExitFailed;
    }
    const int code = RunServer(options, log, stop.Event(), true);
    stop.Finished();
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornaserver: %s\n", e.what());
  }
  return kExitFailed;
}

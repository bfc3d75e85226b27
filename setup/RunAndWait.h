// Runs a program as a child process and waits until it has ended. Blocks the
// calling thread without a time limit; no shared state.
#pragma once

#include <string>

// What became of one command: whether it started, and its exit code (or,
// when it did not start, the system's error code). The set-up flow only logs
// it: a command that fails changes nothing.
struct RunOutcome {
  bool started = false;
  unsigned long code = 0;
};

// Starts `program` (a full path: the system's search order is never used, so
// a program planted beside the installer or in the current folder cannot be
// started in its place) with the command line `commandLine`, and waits for it
// to end.
RunOutcome RunAndWait(const std::string& program, const std::string& commandLine);

// Runs a program as a child process and waits until it has ended. Blocks the
// calling thread without a time limit; no shared state.
#pragma once

#include <string>

// Starts `program` (a full path: the system's search order is never used, so
// a program planted beside the installer or in the current folder cannot be
// started in its place) with the command line `commandLine`, and waits for it
// to end. Returns nothing and reports nothing: a program that cannot be
// started, or that fails, is ignored.
void RunAndWait(const std::string& program, const std::string& commandLine);

// ChildProcess: runs a program of the build folder with its standard input,
// output and error on pipes, for tests that drive a console program as a
// user would. Two reader threads of its own collect stdout and stderr;
// mutex_ guards what they collected, changed_ tells waiters about new output.
// The destructor closes the input, waits a bounded time, ends a child that
// is still running and joins the readers.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Handle.h"

class ChildProcess {
public:
  // Starts `program` (a file beside the test program) with `args`; the
  // child inherits this process's environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Write(const std::string& text);
  void CloseInput();
  // True once stdout holds `part`, false if it did not within timeoutMs.
  bool WaitForOutput(const std::string& part, DWORD timeoutMs);
  // The exit code, or -1 when the child had not ended within timeoutMs (it
  // is then ended). The readers are joined before it returns.
  int Wait(DWORD timeoutMs);

  std::string Out();
  std::string Err();

private:
  void Collect(HANDLE pipe, std::string& into);

  plat::UniqueHandle process_;
  plat::UniqueHandle input_;
  plat::UniqueHandle outRead_;
  plat::UniqueHandle errRead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;  // guarded by mutex_
  std::string err_;  // guarded by mutex_
  std::thread outReader_;
  std::thread errReader_;
};

// One invocation run to its end: exit code (-1 on time-out), stdout, stderr.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
RunResult RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                   DWORD timeoutMs = 60000);

// The lines of a text (CR LF or LF ends), without empty last line.
std::vector<std::string> SplitLines(const std::string& text);

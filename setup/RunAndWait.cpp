// RunAndWait: CreateProcessA, an unlimited wait, the exit code read, and the
// handles closed.
#include "setup/RunAndWait.h"

#include <windows.h>

#include <vector>

#include "platform/Handle.h"

RunOutcome RunAndWait(const std::string& program, const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);  // 68 bytes; no window or console options
  PROCESS_INFORMATION info{};
  // CreateProcessA may write into the command line buffer.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &info)) {
    return {false, GetLastError()};
  }
  const plat::UniqueHandle process(info.hProcess);
  const plat::UniqueHandle thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return {true, code};
}

// exit_code_of PROGRAM COMMAND_LINE: runs PROGRAM with COMMAND_LINE, with
// this program's standard handles, waits for it and prints its exit code in
// full as "exit code: N" (a wine program's exit status seen from Unix keeps
// only the low 8 bits). Exit code 0 when the program ran, 1 when it could
// not start, 2 on bad usage. Single-threaded.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 3) {
    std::fprintf(stderr, "usage: exit_code_of PROGRAM COMMAND_LINE\n");
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::vector<wchar_t> line(argv[2], argv[2] + std::wcslen(argv[2]) + 1);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "exit_code_of: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::fflush(stderr);
  std::printf("exit code: %lu\n", code);
  return 0;
}

// exit_code_of [--alone] PROGRAM COMMAND_LINE: runs PROGRAM with
// COMMAND_LINE, with this program's standard handles (with --alone: none,
// and no console), waits for it and prints its exit code in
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
  // --alone: the program gets no standard handles and no console, as when
  // it is started from the desktop.
  const bool alone = argc == 4 && std::wcscmp(argv[1], L"--alone") == 0;
  if (argc != 3 && !alone) {
    std::fprintf(stderr, "usage: exit_code_of [--alone] PROGRAM COMMAND_LINE\n");
    return 2;
  }
  const wchar_t* program = argv[argc - 2];
  std::vector<wchar_t> line(argv[argc - 1], argv[argc - 1] + std::wcslen(argv[argc - 1]) + 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  if (!alone) {
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, alone ? FALSE : TRUE, alone ? DETACHED_PROCESS : 0,
                      nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "exit_code_of: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  LocalFree(argv);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::fflush(stderr);
  std::printf("exit code: %lu\n", code);
  return 0;
}

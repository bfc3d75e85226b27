// The child of the RunAndWait test: waits a little, then writes its command
// line into the file named by its first argument, so the test can tell that
// RunAndWait waited for it to end, and ends with exit code 42.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  Sleep(300);
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) return 1;
  std::fputs(GetCommandLineA(), f);
  std::fclose(f);
  return 42;
}

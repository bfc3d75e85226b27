// Description of the machine (see Machine.h).
#include "Machine.h"

#include <windows.h>

namespace vornabench {

namespace {

std::string ProcessorName() {
  char name[256] = {};
  DWORD size = sizeof name;
  // RegGetValueA accepts only a string here and ensures that it is null-terminated, so the buffer
  // can be returned as it is. Processor 0 stands for the whole machine.
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString",
                   RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
    return "unknown";
  }
  return name;
}

std::string WindowsLayer() {
  using WineVersion = const char*(__cdecl*)();
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's ntdll exports wine_get_version and Windows' own does not, so finding the export decides
  // the case.
  const auto version =
      ntdll ? reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))) : nullptr;
  if (version != nullptr) return std::string("wine ") + version();
  return "Windows";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DescribeMachine() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // The order of the pairs is the order in which the report prints them. The processor count is of
  // logical processors, not physical cores.
  return {{"processor", ProcessorName()},
          {"processors", std::to_string(info.dwNumberOfProcessors)},
          {"system", WindowsLayer()},
          {"clock", "performance counter at " + std::to_string(frequency.QuadPart) + " Hz"}};
}

}  // namespace vornabench

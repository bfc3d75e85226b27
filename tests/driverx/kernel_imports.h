// The running test program's import table: a walk over the functions it
// imports by name, and HiddenKernelEntries, which makes the program's own
// GetProcAddress answer "not found" for chosen kernel32 functions while it
// lives, as on an older system that lacks them. Only the program's own import
// slot is patched (the binding is linked into the program); the main thread
// installs and removes it, one instance at a time.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace driverx_test {

// An entry of the import address table: the address of one imported function.
using ImportSlot = decltype(IMAGE_THUNK_DATA::u1.Function);

// Calls visit(module, function, slot) for every function the running program
// imports by name; `slot` points to the function's entry in the import address
// table.
template <typename Visit>
void ForEachImport(Visit visit) {
  BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name != 0;
       ++d) {
    if (d->OriginalFirstThunk == 0) continue;  // no name table left to read
    const char* module = reinterpret_cast<const char*>(base + d->Name);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      visit(module, reinterpret_cast<const char*>(byName->Name), &slots->u1.Function);
    }
  }
}

class HiddenKernelEntries {
public:
  explicit HiddenKernelEntries(std::vector<std::string> names) {
    Hidden() = std::move(names);
    ForEachImport([this](const char* module, const char* function, ImportSlot* slot) {
      if (lstrcmpiA(module, "kernel32.dll") == 0 && std::strcmp(function, "GetProcAddress") == 0) {
        slot_ = slot;
      }
    });
    if (slot_ == nullptr) return;
    Original() = reinterpret_cast<GetProcAddress_t>(*slot_);
    Write(reinterpret_cast<ImportSlot>(&Hook));
  }
  ~HiddenKernelEntries() {
    if (slot_ != nullptr) Write(reinterpret_cast<ImportSlot>(Original()));
    Hidden().clear();
  }
  HiddenKernelEntries(const HiddenKernelEntries&) = delete;
  HiddenKernelEntries& operator=(const HiddenKernelEntries&) = delete;

  // Whether the program's GetProcAddress is now the hiding one.
  bool Installed() const { return slot_ != nullptr; }

private:
  using GetProcAddress_t = FARPROC(WINAPI*)(HMODULE, LPCSTR);

  static std::vector<std::string>& Hidden() {
    static std::vector<std::string> names;
    return names;
  }
  static GetProcAddress_t& Original() {
    static GetProcAddress_t original = nullptr;
    return original;
  }
  static FARPROC WINAPI Hook(HMODULE module, LPCSTR name) {
    const bool byName = reinterpret_cast<ULONG_PTR>(name) > 0xFFFF;
    if (byName && module == GetModuleHandleA("kernel32.dll")) {
      for (const std::string& hidden : Hidden()) {
        if (hidden == name) {
          SetLastError(ERROR_PROC_NOT_FOUND);
          return nullptr;
        }
      }
    }
    return Original()(module, name);
  }
  void Write(ImportSlot value) {
    DWORD previous = 0;
    VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &previous);
    *slot_ = value;
    VirtualProtect(slot_, sizeof(*slot_), previous, &previous);
  }

  ImportSlot* slot_ = nullptr;
};

}  // namespace driverx_test

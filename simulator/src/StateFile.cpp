// StateFile (see StateFile.h).
#include "StateFile.h"

#include <windows.h>

#include <cstdint>

#include "Environment.h"

namespace drvxsim {

namespace {

// Keeps the installation state as text values in an INI file whose path the constructor settles;
// the public setters and getters reach it through Write and Read. The DRVXSIM_CONFIGURED flag can
// stand in for what the file lacks.
std::string BesideThisModule(const char* fileName) {
  HMODULE self = nullptr;
  // An address inside this module finds the DLL itself, not the host's program; the reference
  // count is left unchanged, so there is nothing to free.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&BesideThisModule), &self);
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  std::string dir(path, n);
  const std::string::size_type slash = dir.find_last_of("\\/");
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  return dir + fileName;
}

}  // namespace

StateFile::StateFile() {
  if (!EnvText("DRVXSIM_STATE", path_) || path_.empty()) path_ = BesideThisModule("DRVX40.sim.ini");
}

std::string StateFile::Read(const char* section, const char* key) const {
  // A missing file, section or key reads as empty, and a value over 511 characters is cut.
  char buffer[512] = {};
  GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, path_.c_str());
  return buffer;
}

bool StateFile::Write(const char* section, const char* key, const std::string& value) {
  return WritePrivateProfileStringA(section, key, value.c_str(), path_.c_str()) != FALSE;
}

bool StateFile::SetDriverCopied() { return Write("Driver", "Copied", "1"); }

bool StateFile::SetDriverConfigured(bool configured) {
  return Write("Driver", "Configured", configured ? "1" : "0");
}

bool StateFile::DriverConfigured() const {
  return EnvFlag("DRVXSIM_CONFIGURED", false, nullptr) || Read("Driver", "Configured") == "1";
}

bool StateFile::SetDeviceClass(const std::string& className, const void* record, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first, two digits a byte: 0xA5 becomes A5.
    hex.push_back(digits[bytes[i] >> 4]);
    hex.push_back(digits[bytes[i] & 0x0F]);
  }
  // Record is written only once Class has been, so false can still mean that Class changed.
  return Write("Device", "Class", className) && Write("Device", "Record", hex);
}

std::string StateFile::DeviceClass() const {
  const std::string stored = Read("Device", "Class");
  // A stored class wins; the flag only fills in for an empty one.
  if (stored.empty() && EnvFlag("DRVXSIM_CONFIGURED", false, nullptr)) return "VornaPCI";
  return stored;
}

}  // namespace drvxsim

// StateFile: the simulated driver's installation state, kept in an INI file
// through the Win32 profile API so that it lasts across processes (the
// installer configures, a later application finds it configured).
//
//   [Driver]  Copied=1, Configured=1
//   [Device]  Class=VornaPCI, Record=<208 hex digits: the 104-byte record>
//
// Path: DRVXSIM_STATE if set, else DRVX40.sim.ini beside the DLL. No state
// in memory beyond the path; the profile API serialises file access, so any
// thread may call.
#pragma once

#include <string>

namespace drvxsim {

class StateFile {
public:
  StateFile();  // resolves the path

  const std::string& Path() const noexcept { return path_; }

  bool SetDriverCopied();
  bool SetDriverConfigured(bool configured);
  bool DriverConfigured() const;
  bool SetDeviceClass(const std::string& className, const void* record, std::size_t size);
  std::string DeviceClass() const;  // empty when none is configured

private:
  std::string Read(const char* section, const char* key) const;
  bool Write(const char* section, const char* key, const std::string& value);

  std::string path_;
};

}  // namespace drvxsim

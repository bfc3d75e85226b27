// CallRecord: one text line per toolkit call, in call order (the last
// kCapacity kept), and the raw bytes of the last device-configuration record. FailureSet: the entry
// points made to fail on request.
//
// Threads: any caller thread of the toolkit or the control API; each class
// guards its fields with its own lock_. Neither calls out while holding it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BoundedRecord.h"
#include "driverx/DrvXApi.h"

namespace drvxsim {

class CallRecord {
public:
  static constexpr std::size_t kCapacity = 65536;
  void Add(std::string line);
  std::vector<std::string> Lines() const { return lines_.Snapshot(); }
  std::size_t Count() const { return lines_.Count(); }
  bool Get(std::size_t index, std::string& line) const { return lines_.Get(index, line); }
  void Clear();

  void KeepConfigRecord(const void* record);
  bool LastConfigRecord(void* out) const;

private:
  BoundedRecord<std::string> lines_{kCapacity, BoundedRecord<std::string>::Keep::Last};  // guards itself
  mutable std::mutex lock_;
  bool haveRecord_ = false;         // guarded by lock_
  std::array<std::uint8_t, drvx::kDeviceConfigRecordSize> record_{};  // guarded by lock_
};

class FailureSet {
public:
  // The toolkit's entry point names.
  static bool IsEntryPoint(const std::string& name);

  bool Set(const std::string& name, bool fail);  // false for an unknown name
  bool Fails(const char* name) const;
  void Clear();

private:
  mutable std::mutex lock_;
  std::set<std::string> failing_;  // guarded by lock_
};

}  // namespace drvxsim

// CallRecord and FailureSet (see CallRecord.h).
#include "CallRecord.h"

#include <cstring>


namespace drvxsim {

namespace {
// Stores the toolkit's call lines with a copy of the last configuration record, and the set of
// entry points told to fail. FailureSet::Set checks names against this table by exact,
// case-sensitive match, so a new entry point must be listed here before it can be made to fail.
const char* const kEntryPoints[] = {
    "HwNewDevice",           "HwConnectDevice",  "HwDisconnectDevice",      "HwDeleteDevice",
    "HwEnableIsr",           "HwDisableIsr",     "HwConnectDeviceInterrupt", "HwDisconnectInterrupt",
    "HwSetParentObject",     "HwGetParentObject", "HwMapMemoryRange",        "HwGetMemoryRangePointer",
    "HwUnmapMemoryRange",    "HwConfigureDevice", "HwConfigureDriver",       "HwCopyDriver",
    "HwEnumerateDevices",    "HwIsDriverConfigured", "HwStartDevice",        "HwStopDevice",
    "HwIsDeviceRunning",     "HwGetResources"};
}  // namespace

void CallRecord::Add(std::string line) { lines_.Add(std::move(line)); }

void CallRecord::Clear() {
  // lines_ locks itself, so it is cleared before lock_ is taken and the two locks never nest.
  lines_.Clear();
  std::lock_guard<std::mutex> hold(lock_);
  haveRecord_ = false;
}

void CallRecord::KeepConfigRecord(const void* record) {
  if (record == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Copies record_.size() bytes whatever the caller holds, so the buffer must have at least
  // kDeviceConfigRecordSize bytes.
  std::memcpy(record_.data(), record, record_.size());
  haveRecord_ = true;
}

bool CallRecord::LastConfigRecord(void* out) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!haveRecord_ || out == nullptr) return false;
  std::memcpy(out, record_.data(), record_.size());
  return true;
}

bool FailureSet::IsEntryPoint(const std::string& name) {
  for (const char* known : kEntryPoints) {
    if (name == known) return true;
  }
  return false;
}

bool FailureSet::Set(const std::string& name, bool fail) {
  if (!IsEntryPoint(name)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (fail) {
    failing_.insert(name);
  } else {
    // Erasing a name that is not in the set does nothing, and the call still returns true.
    failing_.erase(name);
  }
  return true;
}

bool FailureSet::Fails(const char* name) const {
  std::lock_guard<std::mutex> hold(lock_);
  return failing_.count(name) != 0;
}

void FailureSet::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  failing_.clear();
}

}  // namespace drvxsim

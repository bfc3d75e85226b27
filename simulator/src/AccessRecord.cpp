// AccessRecord: the list of host accesses (see AccessRecord.h).
#include "AccessRecord.h"

namespace drvxsim {

// Keeps accesses in arrival order up to kCapacity and only counts what comes later, so the start
// of a run survives. Each member takes lock_ for itself, so Count followed by Get is two separate
// steps.
void AccessRecord::Add(const AccessEntry& entry) {
  std::lock_guard<std::mutex> hold(lock_);
  if (entries_.size() >= kCapacity) {
    ++dropped_;
    return;
  }
  entries_.push_back(entry);
}

std::size_t AccessRecord::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.size();
}

std::size_t AccessRecord::Dropped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

bool AccessRecord::Get(std::size_t index, AccessEntry& entry) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (index >= entries_.size()) return false;
  entry = entries_[index];
  return true;
}

void AccessRecord::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  // clear() need not give storage back, so this asks for it after a large record.
  entries_.shrink_to_fit();
  dropped_ = 0;
}

}  // namespace drvxsim

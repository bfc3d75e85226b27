// TrafficRecord (see TrafficRecord.h).
#include "TrafficRecord.h"

namespace drvxsim {

// Keeps traffic entries in the order they were added, each method here holding lock_ for its whole
// body.
void TrafficRecord::Add(TrafficKind kind, std::int64_t timeMicros, std::string text) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.push_back(TrafficEntry{kind, timeMicros, std::move(text)});
}

std::size_t TrafficRecord::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.size();
}

bool TrafficRecord::Get(std::size_t index, TrafficEntry& entry) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Checked under the same lock as the copy, since a Clear after the caller's Count can leave
  // index past the end.
  if (index >= entries_.size()) return false;
  entry = entries_[index];
  return true;
}

void TrafficRecord::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
}

}  // namespace drvxsim

// BoundedRecord: an append-only list of entries, in the order they were
// added, that keeps the first `capacity` since the last Clear and counts the
// rest as dropped, so that an overflow is never silent.
//
// Threads: any thread may add, read or clear; every member takes lock_,
// which guards entries_ and dropped_ and is held for one operation only.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace drvxsim {

template <class Entry>
class BoundedRecord {
public:
  explicit BoundedRecord(std::size_t capacity) : capacity_(capacity) {}

  void Add(Entry entry) {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.size() >= capacity_) {
      ++dropped_;
      return;
    }
    entries_.push_back(std::move(entry));
  }

  std::size_t Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
  }

  std::size_t Dropped() const {
    std::lock_guard<std::mutex> hold(lock_);
    return dropped_;
  }

  // Entry `index` (0 = oldest) into `entry`; false when there is none.
  bool Get(std::size_t index, Entry& entry) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= entries_.size()) return false;
    entry = entries_[index];
    return true;
  }

  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    entries_.shrink_to_fit();
    dropped_ = 0;
  }

private:
  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::vector<Entry> entries_;  // guarded by lock_
  std::size_t dropped_ = 0;     // guarded by lock_
};

}  // namespace drvxsim

// BoundedRecord: an append-only list of entries, in the order they were
// added, that holds at most `capacity`: either the first since the last
// Clear (later ones dropped) or the last (the oldest dropped as new ones
// come). Dropped entries are counted, so that an overflow is never silent.
//
// Threads: any thread may add, read or clear; every member takes lock_,
// which guards entries_ and dropped_ and is held for one operation only.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <deque>
#include <vector>

namespace drvxsim {

template <class Entry>
class BoundedRecord {
public:
  enum class Keep { First, Last };
  BoundedRecord(std::size_t capacity, Keep keep) : capacity_(capacity), keep_(keep) {}

  void Add(Entry entry) {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.size() >= capacity_) {
      ++dropped_;
      if (keep_ == Keep::First || capacity_ == 0) return;
      entries_.pop_front();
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

  // Entry `index` (0 = oldest held) into `entry`; false when there is none.
  bool Get(std::size_t index, Entry& entry) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= entries_.size()) return false;
    entry = entries_[index];
    return true;
  }

  // All entries held, oldest first, taken at one moment.
  std::vector<Entry> Snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return std::vector<Entry>(entries_.begin(), entries_.end());
  }

  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    std::deque<Entry>().swap(entries_);
    dropped_ = 0;
  }

private:
  const std::size_t capacity_;
  const Keep keep_;
  mutable std::mutex lock_;
  std::deque<Entry> entries_;  // guarded by lock_
  std::size_t dropped_ = 0;     // guarded by lock_
};

}  // namespace drvxsim

// TStringList: an unsorted list of 8-bit strings that keeps the order in which
// they were added, duplicates and empty strings included. Not synchronised:
// an owner that shares one between threads guards it with a lock of its own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace plat {

class TStringList {
public:
  void Add(std::string s) { items_.push_back(std::move(s)); }
  void Delete(std::size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void Clear() noexcept { items_.clear(); }

  std::size_t Count() const noexcept { return items_.size(); }
  const std::string& operator[](std::size_t index) const { return items_[index]; }

  // Removes the first string and hands it out; the list must not be empty.
  std::string TakeFirst() {
    std::string s = std::move(items_.front());
    items_.pop_front();
    return s;
  }

private:
  std::deque<std::string> items_;
};

}  // namespace plat

// Move-only owners of Win32 handles. Each closes what it owns exactly once,
// on destruction or reset. Not shared between threads by themselves: whoever
// holds one decides who may use the handle.
#pragma once

#include <windows.h>

#include <utility>

namespace plat {

// Owns a kernel object handle (event, mutex, thread, process, file mapping);
// "none" is null. Handles that use INVALID_HANDLE_VALUE for "none" (files,
// searches) have owners of their own.
class UniqueHandle {
public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(HANDLE h) noexcept : h_(h) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }

  HANDLE release() noexcept { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) noexcept {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = h;
  }

private:
  HANDLE h_ = nullptr;
};

}  // namespace plat

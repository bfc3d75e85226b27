// AccessRecord: the host's accesses to one card's windows, in the order they
// happened, as the access tracer (AccessTracer.h) caught them.
//
// Threads: appended by whichever host thread made the access (from inside
// the tracer's exception handler), read and cleared by control-API callers;
// every member takes lock_, which is never held while a window is touched.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace drvxsim {

enum class WindowKind : int { Regs = 0, Dpram = 1 };

struct AccessEntry {
  WindowKind window = WindowKind::Dpram;
  std::uint32_t offset = 0;  // byte offset in the window
  int size = 0;              // bytes the instruction accesses: 1, 2, 4, 0 = not known
  bool write = false;
  std::uint8_t value = 0;    // the byte at offset: read = as found, write = as left
  DWORD threadId = 0;
  std::int64_t timeMicros = 0;
};

class AccessRecord {
public:
  // The record keeps the first kCapacity accesses since the last Clear;
  // later ones are counted in Dropped but not kept.
  static constexpr std::size_t kCapacity = 1u << 18;

  void Add(const AccessEntry& entry);
  std::size_t Count() const;
  std::size_t Dropped() const;
  bool Get(std::size_t index, AccessEntry& entry) const;
  void Clear();

private:
  mutable std::mutex lock_;
  std::vector<AccessEntry> entries_;  // guarded by lock_
  std::size_t dropped_ = 0;           // guarded by lock_
};

}  // namespace drvxsim

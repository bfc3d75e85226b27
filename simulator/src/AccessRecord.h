// AccessRecord: the host's accesses to one card's windows, in the order they
// happened, as the access tracer (AccessTracer.h) caught them.
//
// Threads: appended by whichever host thread made the access (from inside
// the tracer's exception handler), read and cleared by control-API callers;
// the record's own lock guards it (BoundedRecord.h) and is never held while a
// window is touched.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "BoundedRecord.h"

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

// Keeps the first kCapacity accesses since the last Clear; later ones are
// counted in Dropped but not kept.
class AccessRecord : public BoundedRecord<AccessEntry> {
public:
  static constexpr std::size_t kCapacity = 1u << 18;
  AccessRecord() : BoundedRecord(kCapacity, Keep::First) {}
};

}  // namespace drvxsim

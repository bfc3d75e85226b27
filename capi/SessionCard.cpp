// The reader thread's priority.
#include "capi/SessionCard.h"

namespace capi {

bool SessionCard::SetReaderPriority(std::int32_t priority) {
  if (!FThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return SetThreadPriority(FThread.get(), priority) != 0;
}

}  // namespace capi

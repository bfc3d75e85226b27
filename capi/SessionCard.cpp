// The session's card object: the greeting and the reader's priority.
#include "capi/SessionCard.h"

#include "platform/Deadline.h"

namespace capi {

void SessionCard::Open(std::int32_t Port, std::uint16_t DeviceNumber) {
  greeting_ = true;
  struct Greeted {
    bool& greeting;
    ~Greeted() { greeting = false; }
  } const greeted{greeting_};
  TIFACE_PCIT::Open(Port, DeviceNumber);
}

void SessionCard::ReadLine(std::string& S) {
  if (!greeting_) {
    TIFACE_PCIT::ReadLine(S);
    return;
  }
  // The version query's reply is the first line that starts as a version
  // line; lines before it were queued for a session that has ended.
  const plat::Deadline deadline(greetingMs_);
  for (;;) {
    const std::uint32_t left = deadline.RemainingMs();
    if (left == 0) throw EReadIFACE(kReadTimeoutText);
    FTimeout = static_cast<std::int32_t>(left);
    TIFACE_PCIT::ReadLine(S);
    if (!S.empty() && S[0] == 'V') return;
  }
}

bool SessionCard::SetReaderPriority(std::int32_t priority) {
  if (!FThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return SetThreadPriority(FThread.get(), priority) != 0;
}

}  // namespace capi

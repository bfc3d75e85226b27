// TEvent: an unnamed Win32 event object. Any thread may set, reset, pulse or
// wait on it at any time: the kernel object does its own synchronisation.
#pragma once

#include "platform/Handle.h"

namespace plat {

class TEvent {
public:
  enum class Reset { Automatic, Manual };

  // Creates the event, not signalled, with no security attributes and no
  // name. Throws plat::Exception when the system cannot create it.
  explicit TEvent(Reset reset = Reset::Automatic, bool initiallySet = false);

  TEvent(TEvent&&) noexcept = default;
  TEvent& operator=(TEvent&&) noexcept = default;

  void SetEvent() const noexcept { ::SetEvent(handle_.get()); }
  void ResetEvent() const noexcept { ::ResetEvent(handle_.get()); }
  void PulseEvent() const noexcept { ::PulseEvent(handle_.get()); }

  // Waits up to timeoutMs (INFINITE for no limit); returns the Win32 result.
  DWORD WaitFor(DWORD timeoutMs) const noexcept { return WaitForSingleObject(handle_.get(), timeoutMs); }

  HANDLE Handle() const noexcept { return handle_.get(); }

private:
  UniqueHandle handle_;
};

}  // namespace plat

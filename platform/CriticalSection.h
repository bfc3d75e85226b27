// TCriticalSection: a Win32 critical section, and a scoped guard that holds it
// for one block and leaves it on every path out (exceptions included).
// The section is shared by whichever threads use the object that owns it.
#pragma once

#include <windows.h>

namespace plat {

class TCriticalSection {
public:
  TCriticalSection() noexcept { InitializeCriticalSection(&cs_); }
  ~TCriticalSection() { DeleteCriticalSection(&cs_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Acquire() noexcept { EnterCriticalSection(&cs_); }
  void Release() noexcept { LeaveCriticalSection(&cs_); }

private:
  CRITICAL_SECTION cs_;
};

class CriticalSectionGuard {
public:
  explicit CriticalSectionGuard(TCriticalSection& cs) noexcept : cs_(cs) { cs_.Acquire(); }
  ~CriticalSectionGuard() { cs_.Release(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
  TCriticalSection& cs_;
};

}  // namespace plat

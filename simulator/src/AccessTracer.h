// AccessTracer: catches every access of the host to the host views of traced
// card windows and records it, so that tests can see which cell or register
// was read or written, in which order, with which value.
//
// How: a traced host view is PAGE_NOACCESS. A vectored exception handler,
// added once and first in the chain, takes an access violation whose address
// lies in a traced view: it notes the access (read or write, offset, size),
// opens that page, sets the trap flag and lets the
// instruction run; the single-step trap that follows completes the entry,
// adds it to the card's AccessRecord, closes the page
// again and clears the trap flag. Faults anywhere else are left to the next
// handler. The card's view of the same memory is never protected, so the
// firmware and the control API are not traced and never wait.
//
// Threads and locks: lock_ guards views_ and the step in progress (step_,
// stepThread_). The handler takes it at the fault and keeps it across the
// one stepped instruction, releasing it at the trap on the same thread, so
// another host thread that faults meanwhile waits in the handler and is
// recorded afterwards. An access by another thread to the same page during
// that one instruction does not fault and is missed: trace phases in which
// one host thread touches the windows. Watch/Unwatch/Forget take lock_ too,
// so they never change a page under a step. Lock order: Machine's lock, then
// lock_, then an AccessRecord's lock.
//
// The tracer is created on first use and lives until the DLL is unloaded,
// when its handler is removed.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "AccessRecord.h"
#include "InstructionDecode.h"
#include "platform/CriticalSection.h"
#include "SharedWindow.h"

namespace drvxsim {

class AccessTracer {
public:
  static AccessTracer& Instance();

  // Starts tracing `window`'s host view into `record` (its pages become
  // inaccessible to the host). Harmless when already traced.
  void Watch(const SharedWindow& window, WindowKind kind, AccessRecord& record);
  // Stops tracing it: its pages are readable and writable again.
  void Unwatch(const SharedWindow& window);
  // Unwatch, and forget the window (before it is destroyed).
  void Forget(const SharedWindow& window);

  AccessTracer(const AccessTracer&) = delete;
  AccessTracer& operator=(const AccessTracer&) = delete;

private:
  AccessTracer();
  ~AccessTracer();

  struct View {
    std::uintptr_t host = 0;     // start of the host view
    std::uintptr_t length = 0;   // whole pages
    volatile std::uint8_t* card = nullptr;  // the same bytes, never protected
    WindowKind kind = WindowKind::Dpram;
    AccessRecord* record = nullptr;
    bool traced = false;
  };
  // One instruction's accesses between its faults and its trap.
  struct Step {
    static constexpr int kMaxPages = 4;
    AccessEntry entries[kMaxPages];
    DecodedAccess decoded[kMaxPages];
    AccessRecord* records[kMaxPages] = {};
    volatile std::uint8_t* cardBytes[kMaxPages] = {};  // where a write's result is read back
    std::uintptr_t pages[kMaxPages] = {};
    int count = 0;
  };

  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info);
  LONG OnAccessViolation(EXCEPTION_POINTERS* info);
  LONG OnSingleStep(EXCEPTION_POINTERS* info);
  View* Find_locked(std::uintptr_t address);
  View* FindView_locked(const SharedWindow& window);
  static void Protect(const View& view, DWORD protection);

  plat::TCriticalSection lock_;
  std::vector<View> views_;  // guarded by lock_; changed only by Watch and Forget
  Step step_;                // guarded by lock_, owned by stepThread_
  std::atomic<DWORD> stepThread_{0};  // the thread between fault and trap, 0 when none
  PVOID handler_ = nullptr;
};

}  // namespace drvxsim

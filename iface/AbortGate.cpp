// TAbortGate's operations (see AbortGate.h for the rules and the locking).
#include "iface/AbortGate.h"

#include <windows.h>

void TAbortGate::Enter() {
  present_.fetch_add(1);
  const plat::CriticalSectionGuard guard(lock_);
  ++waiters_;
}

void TAbortGate::Leave(const plat::TEvent& abortEvent) {
  {
    const plat::CriticalSectionGuard guard(lock_);
    --waiters_;
    if (aborts_ > waiters_) aborts_ = waiters_;  // nobody left to take it: not remembered
    // The waiter may have consumed the signal meant for another one.
    if (waiters_ > 0 && (closed_ || aborts_ > 0)) abortEvent.SetEvent();
  }
  // The lock has been left: after this decrement the waiter touches nothing
  // but, when it is the last after Close, the event that lets Close return.
  if (present_.fetch_sub(1) == 1) allLeft_.SetEvent();
}

bool TAbortGate::TakeAbort() {
  const plat::CriticalSectionGuard guard(lock_);
  if (closed_) return true;
  if (aborts_ == 0) return false;
  --aborts_;
  return true;
}

void TAbortGate::Raise(const plat::TEvent& abortEvent) {
  const plat::CriticalSectionGuard guard(lock_);
  if (closed_ || aborts_ >= waiters_) return;
  ++aborts_;
  abortEvent.SetEvent();
}

void TAbortGate::Shut(const plat::TEvent& abortEvent) {
  const plat::CriticalSectionGuard guard(lock_);
  closed_ = true;
  if (waiters_ > 0) abortEvent.SetEvent();
}

void TAbortGate::Close(const plat::TEvent& abortEvent) {
  Shut(abortEvent);
  if (present_.fetch_sub(1) != 1) allLeft_.WaitFor(INFINITE);
}

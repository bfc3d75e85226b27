// TAbortGate: makes one Abort release exactly one thread that waits in a
// read, without remembering an abort that nobody waited for; lets a shutdown
// release every waiting read and every later one; and lets the destructor
// wait until all have left.
//
// A read counts itself in the gate for its whole length (Waiter). Raise adds
// one abort, but only while there are more waiters than aborts not yet
// taken, and sets the abort event; a waiter takes an abort with TakeAbort
// (at the top of each turn of its wait), so each abort ends exactly one
// read. Aborts never outnumber the waiters: one left untaken when its
// waiters leave is dropped. A waiter woken by the abort event that finds no
// abort to take met a stale signal and waits on. Whoever leaves while aborts
// remain (or the gate is closed) and others still wait sets the event again,
// so a consumed signal is passed on.
//
// Shut (sticky, any thread, any number of times): from then on every
// TakeAbort succeeds and Shut() tells so; the event is set and passed on
// from waiter to waiter. Close (destruction only) shuts the gate and
// returns once the last waiter has left, i.e. has finished touching the
// gate and everything its read used. present_ counts the waiters plus one
// for the gate itself, which Close gives up: the waiter that brings it to 0
// is the last and sets allLeft_ as its very last access, so nothing is
// freed under a waiter. No read may begin once Close has been called.
//
// Threads: any thread may raise or shut; waiters are caller threads; Close
// runs on the destroying thread. lock_ guards waiters_ and aborts_ and the
// writes of closed_, which is an atomic so that IsShut reads it without the
// lock; lock_ is held for a few instructions only, never across a wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/CriticalSection.h"
#include "platform/Event.h"

class TAbortGate {
public:
  TAbortGate() : allLeft_(plat::TEvent::Reset::Manual) {}
  TAbortGate(const TAbortGate&) = delete;
  TAbortGate& operator=(const TAbortGate&) = delete;

  // One waiter's presence for the length of its read; abortEvent is the
  // event its wait includes.
  class Waiter {
  public:
    Waiter(TAbortGate& gate, const plat::TEvent& abortEvent) : gate_(gate), abortEvent_(abortEvent) {
      gate_.Enter();
    }
    ~Waiter() { gate_.Leave(abortEvent_); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Takes an abort meant for a waiting read: true when this read is to
    // end with EAbort.
    bool TakeAbort() const { return gate_.TakeAbort(); }

  private:
    TAbortGate& gate_;
    const plat::TEvent& abortEvent_;
  };

  // One abort, for one of the reads waiting now; nothing when none waits.
  void Raise(const plat::TEvent& abortEvent);
  // Aborts every waiting read and every later one; returns at once.
  void Shut(const plat::TEvent& abortEvent);
  bool IsShut() const noexcept { return closed_.load(); }
  // Shuts the gate and returns once every waiter has left.
  void Close(const plat::TEvent& abortEvent);

private:
  void Enter();
  void Leave(const plat::TEvent& abortEvent);
  bool TakeAbort();

  plat::TCriticalSection lock_;
  std::int32_t waiters_ = 0;  // guarded by lock_: reads inside the gate
  std::int32_t aborts_ = 0;   // guarded by lock_: aborts raised and not taken, at most waiters_
  std::atomic<bool> closed_{false};  // written under lock_, read without it by IsShut
  std::atomic<std::int32_t> present_{1};  // waiters not yet out, plus one held by the gate until Close
  plat::TEvent allLeft_;                  // set once, by the waiter that leaves last after Close
};

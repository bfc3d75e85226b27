// TAbortGate: makes an abort release a thread that waits in a read for
// certain, without remembering an abort that nobody waited for.
//
// A waiter takes a ticket (the abort generation) as its read begins and
// counts itself among the waiters; Raise bumps the generation and sets the
// abort event only while someone waits. A waiter woken by the abort event
// whose ticket still matches the generation met a stale signal and waits on;
// one whose ticket no longer matches was aborted. A waiter that checks its
// ticket before its first wait also sees an abort raised between its ticket
// and that wait, so no abort is lost in the gap where a pulse would be.
//
// Threads: any thread may raise; waiters are caller threads. Lock-free:
// both counters are sequentially consistent atomics, so either Raise sees
// the waiter counted (and sets the event), or the waiter's check after
// counting itself sees the new generation.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Event.h"

class TAbortGate {
public:
  // One waiter's presence for the length of its read.
  class Waiter {
  public:
    explicit Waiter(TAbortGate& gate) noexcept : gate_(gate), ticket_(gate.FGeneration.load()) {
      gate_.FWaiters.fetch_add(1);
    }
    ~Waiter() { gate_.FWaiters.fetch_sub(1); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // An abort was raised since this waiter's read began.
    bool Aborted() const noexcept { return gate_.FGeneration.load() != ticket_; }

  private:
    TAbortGate& gate_;
    std::uint32_t ticket_;
  };

  void Raise(const plat::TEvent& abortEvent) noexcept {
    FGeneration.fetch_add(1);
    if (FWaiters.load() > 0) abortEvent.SetEvent();
  }

private:
  std::atomic<std::uint32_t> FGeneration{0};
  std::atomic<std::int32_t> FWaiters{0};
};

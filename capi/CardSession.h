// CardSession: one open card behind a C handle. It owns the card interface
// object and the thread that opened it, and adds what the C interface
// promises beyond the C++ class: callers of the one-at-a-time operations are
// served in turn, closing releases every waiting reader, and lines that did
// not fit a caller's buffer are kept.
//
// Threads:
// - the owner thread, one per session: constructs the card object, opens it
//   and, when the session ends, destroys it. The card's claim (a named
//   mutex) belongs to the thread that opened it, so opening and freeing the
//   card on this one thread frees the card whichever thread closes the
//   handle.
// - caller threads: every operation, through the handle table, which
//   guarantees that no caller is inside the session when it is destroyed.
// Locks, each guarding one thing and never held while a callback runs:
// answerLock_ (one ReadAnswer at a time; held before writeLock_ in a query),
// writeLock_ (one WriteLine at a time), ioLock_ (the digital I/O and data
// block operations, which the card object does not serialise), callbackLock_
// (the callback settings), ownerLock_ (the owner thread's stop request), and
// each stash's own lock. closing_ and timeout_ are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capi/LineStash.h"
#include "capi/Status.h"
#include "capi/vornapci.h"
#include "iface/If_PCIt.h"

namespace capi {

class CardSession {
public:
  // Opens card `number` on the session's owner thread; throws what opening
  // throws, after the half-open card has been freed again.
  explicit CardSession(std::uint16_t number);
  // Destroys the card on the owner thread and joins it. No caller may be
  // inside the session.
  ~CardSession();
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

  TIFACE_PCIT& Card() noexcept { return *card_; }

  // Closing: new waits are refused and the waiting readers released.
  void BeginClose() noexcept;
  void AbortWaits() noexcept { card_->Abort(); }
  bool Closing() const noexcept { return closing_; }

  // The handle's time-out for line and answer reads (VPCI_TIMEOUT_FOREVER
  // or at most VPCI_TIMEOUT_MAX).
  void SetTimeout(std::uint32_t ms) noexcept { timeout_ = ms; }
  std::uint32_t Timeout() const noexcept { return timeout_; }

  // Runs one read (ReadLine or ReadAnswer into `line`) with the handle's
  // time-out; a time-out of VPCI_TIMEOUT_FOREVER repeats it while it times
  // out. A read cut short by closing raises EAbort saying so.
  template <class Read>
  void ReadWithTimeout(Read read);

  void SetTrace(vpci_trace_callback callback, void* user);
  void SetWake(void* handle, vpci_wake_callback callback, void* user);
  // The wake handle for the next answer wait; the caller holds AnswerLock.
  void ApplyWakeHandle_locked();

  std::mutex& AnswerLock() noexcept { return answerLock_; }
  std::mutex& WriteLock() noexcept { return writeLock_; }
  std::mutex& IoLock() noexcept { return ioLock_; }
  LineStash& KeptLines() noexcept { return keptLines_; }
  LineStash& KeptAnswers() noexcept { return keptAnswers_; }

  // Whether the calling thread is running a callback of `session` now.
  static bool InCallbackOf(const CardSession* session) noexcept;

private:
  void OwnerThread(std::uint16_t number, std::exception_ptr& openFailure, std::mutex& openLock,
                   std::condition_variable& openDone, bool& opened);
  void InvokeTrace(std::int32_t direction, const std::string& text) noexcept;
  void InvokeWake() noexcept;

  std::unique_ptr<TIFACE_PCIT> card_;  // created, opened and destroyed on the owner thread
  std::thread owner_;
  std::mutex ownerLock_;
  std::condition_variable ownerWake_;
  bool stop_ = false;  // guarded by ownerLock_

  std::atomic<bool> closing_{false};
  std::atomic<std::uint32_t> timeout_{500};

  std::mutex answerLock_;
  std::mutex writeLock_;
  std::mutex ioLock_;
  LineStash keptLines_;
  LineStash keptAnswers_;

  std::mutex callbackLock_;
  vpci_trace_callback trace_ = nullptr;  // guarded by callbackLock_, as are the next four
  void* traceUser_ = nullptr;
  void* wakeHandle_ = nullptr;
  vpci_wake_callback wake_ = nullptr;
  void* wakeUser_ = nullptr;
};

template <class Read>
void CardSession::ReadWithTimeout(Read read) {
  for (;;) {
    if (closing_) throw EAbort("Operation aborted: the handle was closed");
    const std::uint32_t timeout = timeout_;
    const bool forever = timeout == VPCI_TIMEOUT_FOREVER;
    card_->FTimeout = static_cast<std::int32_t>(forever ? VPCI_TIMEOUT_MAX : timeout);
    try {
      read();
      return;
    } catch (const EAbort&) {
      if (closing_) throw EAbort("Operation aborted: the handle was closed");
      throw;
    } catch (const EReadIFACE& e) {
      if (!forever || !IsTimeoutText(e.what())) throw;
    }
  }
}

}  // namespace capi

// CardSession: one open card behind a C handle. It owns the card object,
// the thread that opened it, the listener that takes the card's lines in as
// they come, and the inbox that hands them out; and adds what the C
// interface promises beyond the C++ class: callers of the one-at-a-time
// operations are served in turn, calls queued behind a close never reach
// the card, and callbacks run on the caller's thread with no lock held.
//
// Threads:
// - the owner thread, one per session: constructs the card object, opens it
//   and, when the session ends, destroys it. The card's claim (a named
//   mutex) belongs to the thread that opened it, so opening and freeing the
//   card on this one thread frees the card whichever thread closes the
//   handle.
// - the listener thread, one per session, started once the card is open and
//   ended (by the card's sticky shutdown) before it is destroyed: reads
//   every line the card sends and puts it into the inbox. It never runs a callback: the card's traces of the
//   lines it reads are dropped, and the line is traced when a caller takes
//   it.
// - caller threads: every operation, through the handle table, which
//   guarantees that no caller is inside the session when it is destroyed.
// Locks, each guarding one thing and never held while a callback runs:
// answerLock_ (one answer wait at a time; held before writeLock_ in a
// query), writeLock_ (one WriteLine at a time), ioLock_ (the digital I/O and
// data block operations, which the card object does not serialise),
// callbackLock_ (the callback settings), ownerLock_ (the owner thread's stop
// request) and the inbox's own. closing_ and timeout_ are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capi/Inbox.h"
#include "capi/SessionCard.h"
#include "capi/vornapci.h"

namespace capi {

class CardSession {
public:
  // What is set before the card is greeted.
  struct Settings {
    TServiceMode service = TServiceMode::Auto;
    std::uint32_t timeoutMs = 500;
    std::uint32_t pollIntervalMs = 10;
    vpci_trace_callback trace = nullptr;
    void* traceUser = nullptr;
  };

  // Opens card `number` on the session's owner thread; throws what opening
  // throws, after the half-open card has been freed again.
  CardSession(std::uint16_t number, const Settings& settings);
  // Ends the listener, destroys the card on the owner thread and joins it.
  // No caller may be inside the session.
  ~CardSession();
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

  SessionCard& Card() noexcept { return *card_; }
  Inbox& Lines() noexcept { return inbox_; }

  // Closing: every wait in progress and every later one ends (the card's
  // own waits too), and calls that were waiting for their turn do not go on
  // to the card.
  void BeginClose() noexcept;
  bool Closing() const noexcept { return closing_; }
  // Raises EAbort saying so once the handle is closing: for a call that has
  // waited for its turn, before it touches the card.
  void CheckNotClosing() const;

  // The handle's time-out for line and answer reads (VPCI_TIMEOUT_FOREVER
  // or at most VPCI_TIMEOUT_MAX).
  void SetTimeout(std::uint32_t ms) noexcept { timeout_ = ms; }
  std::uint32_t Timeout() const noexcept { return timeout_; }

  void SetTrace(vpci_trace_callback callback, void* user);
  void SetWake(void* handle, vpci_wake_callback callback, void* user);
  // The wake handle and its callback for an answer wait that begins now.
  Inbox::WakeWatch WakeWatchNow();
  // Traces a line the card sent, on the calling thread.
  void TraceLine(const std::string& text) noexcept { InvokeTrace(VPCI_FROM_CARD, text); }

  std::mutex& AnswerLock() noexcept { return answerLock_; }
  std::mutex& WriteLock() noexcept { return writeLock_; }
  std::mutex& IoLock() noexcept { return ioLock_; }

private:
  void Listen() noexcept;
  // Lets the owner thread destroy the card and joins it.
  void StopOwner() noexcept;
  void InvokeTrace(std::int32_t direction, const std::string& text) noexcept;
  void InvokeWake() noexcept;

  std::unique_ptr<SessionCard> card_;  // created, opened and destroyed on the owner thread
  std::thread owner_;
  std::mutex ownerLock_;
  std::condition_variable ownerWake_;
  bool stop_ = false;  // guarded by ownerLock_

  Inbox inbox_;
  std::thread listener_;

  std::atomic<bool> closing_{false};
  std::atomic<std::uint32_t> timeout_;

  std::mutex answerLock_;
  std::mutex writeLock_;
  std::mutex ioLock_;

  std::mutex callbackLock_;
  vpci_trace_callback trace_;  // guarded by callbackLock_, as are the next four
  void* traceUser_;
  void* wakeHandle_ = nullptr;
  vpci_wake_callback wake_ = nullptr;
  void* wakeUser_ = nullptr;
};

}  // namespace capi

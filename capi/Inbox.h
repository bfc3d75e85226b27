// Inbox: the lines one open card has sent, held at the host until a caller
// of the C interface takes them, and the routing that decides which line
// answers which answer wait.
//
// Every line the card sends is taken in as it comes (by the session's
// listener) and numbered in the card's order. A line is an answer only for
// an answer wait that was armed before it came, and only when it came after
// the command that wait answers was written: an answer wait armed by a query
// takes the first answer-shaped line that comes after its own command; one
// armed by vpci_read_answer takes the first such line that came after the
// latest command written, whether it came before the wait began or later.
// Every other line, and an answer that came once its wait had given up,
// stays in the queue for line readers, oldest first. A line too long for
// its reader's buffer is not taken: it stays first, for the next reader.
//
// Waits: each waiting call has an event of its own, registered here while it
// waits and set on every change, so no wake-up is consumed by another
// waiter. Readers (line and answer waits) are counted for aborts: one abort
// ends one reader that waits now and is never remembered beyond the readers
// present (what TAbortGate does for the card object). Close is sticky: every
// wait in progress and every later one ends at once. Clearing and pausing
// are not readers, so an abort never ends them and is never lost on them.
//
// Threads: the listener puts lines; any number of caller threads wait. One
// lock, lock_, guards every field; it is never held while a callback runs,
// a wait blocks or the card is touched.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"

namespace capi {

class Inbox {
public:
  // Most lines held for line readers; when the queue is full the oldest is
  // dropped for the new one.
  static constexpr std::size_t kCapacity = 4096;
  // A limit that never runs out (VPCI_TIMEOUT_FOREVER).
  static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

  enum class Outcome { kLine, kTooLong, kTimeout, kAborted, kClosed };

  struct Line {
    std::uint64_t number = 0;  // in the card's order, from 1
    std::string text;
  };

  // What an answer wait watches besides the answer: a waitable handle (not
  // owned; null for none) and what to call when it is signalled.
  struct WakeWatch {
    HANDLE handle = nullptr;
    std::function<void()> onWake;
  };

  Inbox() = default;
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // The listener: a line the card sent.
  void Put(const std::string& text);

  // A command is being written without an answer wait of its own (a plain
  // write): lines taken in from now on come after it.
  void MarkCommand();

  // Waits up to limitMs (0: looks once; kForever: no limit) for the oldest
  // line for line readers and takes it, when its text and a terminating 0
  // fit `room` bytes; a longer one is copied into `line` and left in place
  // (kTooLong).
  Outcome TakeLine(std::uint32_t limitMs, std::size_t room, Line& line);

  // Arms an answer wait, runs `write` (the query's command; empty for a
  // wait on the latest command), then waits up to limitMs for the answer.
  // The answer wait's lines and its write are one at a time per inbox (the
  // session serialises answer calls). `write` runs with no lock held; what
  // it throws passes out, the wait disarmed.
  Outcome AwaitAnswer(const std::function<void()>& write, std::uint32_t limitMs, const WakeWatch& wake,
                      std::string& answer);
  // Answers kept for the next answer read (their callers' buffers were too
  // small).
  void KeepAnswer(const std::string& answer);
  bool TakeKeptAnswer(std::string& answer);
  void DropKeptAnswers();

  // Drops every line held and the kept answers, then waits up to settleMs
  // for one more line and drops it too (an armed answer wait keeps its
  // answer). kClosed when closing ended it, else kLine.
  Outcome Clear(std::uint32_t settleMs);
  // Waits ms unless closing ends it first (kClosed), else kTimeout.
  Outcome Pause(std::uint32_t ms);

  // Ends one reader that waits now; nothing when none waits.
  void Abort();
  // Sticky: every wait in progress and every later one ends with kClosed.
  void Close();

private:
  class Presence;
  void Notify_locked() const;
  void InsertInOrder_locked(Line line);
  // The first answer-shaped line after answerAfter_ in the queue becomes
  // the armed wait's answer.
  void RouteQueuedAnswer_locked();

  std::mutex lock_;
  std::deque<Line> lines_;                // guarded by lock_, as is every field below
  std::uint64_t taken_ = 0;               // lines taken in so far (the last line's number)
  std::uint64_t latestCommand_ = 0;       // taken_ when the latest command was written
  bool armed_ = false;                    // an answer wait is armed
  std::uint64_t answerAfter_ = 0;         // the armed wait's answer comes after this line
  bool answered_ = false;                 // answer_ holds the armed wait's answer
  Line answer_;
  std::deque<std::string> keptAnswers_;
  std::int32_t readers_ = 0;
  std::int32_t aborts_ = 0;               // at most readers_
  std::int32_t clearing_ = 0;             // clears in their settling wait
  std::uint64_t cleared_ = 0;             // lines dropped while clearing
  bool closed_ = false;
  std::vector<const plat::TEvent*> waiting_;  // one event per waiting call
};

}  // namespace capi

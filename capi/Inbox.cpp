// The inbox's routing and waits (see Inbox.h for the rules and the locking).
#include "capi/Inbox.h"

#include <algorithm>
#include <utility>

#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace capi {

namespace {

plat::Deadline DeadlineOf(std::uint32_t limitMs) {
  return limitMs == Inbox::kForever ? plat::Deadline::Infinite() : plat::Deadline(limitMs);
}

}  // namespace

// One waiting call's presence, for its whole wait: its event registered, and
// counted as a reader when it is one. Made and ended with lock_ held.
class Inbox::Presence {
public:
  Presence(Inbox& inbox, const plat::TEvent& event, bool reader) : inbox_(inbox), event_(event), reader_(reader) {
    inbox_.waiting_.push_back(&event_);
    if (reader_) ++inbox_.readers_;
  }
  ~Presence() {
    auto& waiting = inbox_.waiting_;
    waiting.erase(std::find(waiting.begin(), waiting.end(), &event_));
    if (reader_) {
      --inbox_.readers_;
      // Nobody left to take it: an abort is not remembered.
      if (inbox_.aborts_ > inbox_.readers_) inbox_.aborts_ = inbox_.readers_;
    }
  }
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

private:
  Inbox& inbox_;
  const plat::TEvent& event_;
  bool reader_;
};

void Inbox::Notify_locked() const {
  for (const plat::TEvent* event : waiting_) event->SetEvent();
}

void Inbox::InsertInOrder_locked(Line line) {
  auto place = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.number > line.number; });
  lines_.insert(place, std::move(line));
}

void Inbox::RouteQueuedAnswer_locked() {
  const auto found = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) {
    return l.number > answerAfter_ && IsAnswerLine(l.text);
  });
  if (found == lines_.end()) return;
  answer_ = std::move(*found);
  lines_.erase(found);
  answered_ = true;
}

void Inbox::Put(const std::string& text) {
  const std::lock_guard<std::mutex> guard(lock_);
  Line line{++taken_, text};
  if (armed_ && !answered_ && IsAnswerLine(text)) {
    answer_ = std::move(line);
    answered_ = true;
  } else if (clearing_ > 0) {
    ++cleared_;
  } else {
    if (lines_.size() >= kCapacity) lines_.pop_front();
    lines_.push_back(std::move(line));
  }
  Notify_locked();
}

void Inbox::MarkCommand() {
  const std::lock_guard<std::mutex> guard(lock_);
  latestCommand_ = taken_;
}

Inbox::Outcome Inbox::TakeLine(std::uint32_t limitMs, std::size_t room, Line& line) {
  const plat::TEvent changed;
  const plat::Deadline deadline = DeadlineOf(limitMs);
  std::unique_lock<std::mutex> lock(lock_);
  const Presence presence(*this, changed, true);  // ends before the lock is left
  for (;;) {
    if (closed_) return Outcome::kClosed;
    if (aborts_ > 0) {
      --aborts_;
      return Outcome::kAborted;
    }
    if (!lines_.empty()) {
      if (lines_.front().text.size() >= room) {
        line = lines_.front();
        return Outcome::kTooLong;
      }
      line = std::move(lines_.front());
      lines_.pop_front();
      return Outcome::kLine;
    }
    const DWORD left = deadline.RemainingMs();
    if (left == 0) return Outcome::kTimeout;
    lock.unlock();
    changed.WaitFor(left);
    lock.lock();
  }
}

Inbox::Outcome Inbox::AwaitAnswer(const std::function<void()>& write, std::uint32_t limitMs, const WakeWatch& wake,
                                  std::string& answer) {
  const plat::TEvent changed;
  std::unique_lock<std::mutex> lock(lock_);
  if (closed_) return Outcome::kClosed;
  const Presence presence(*this, changed, true);
  // Armed before the command is written, so its answer cannot pass by; the
  // disarming (last, with the lock held) hands an answer that came but was
  // not taken back to the line readers.
  struct Armed {
    Inbox& inbox;
    ~Armed() {
      inbox.armed_ = false;
      if (inbox.answered_) inbox.InsertInOrder_locked(std::move(inbox.answer_));
      inbox.answered_ = false;
    }
  } const armed{*this};
  if (write) latestCommand_ = taken_;
  armed_ = true;
  answered_ = false;
  answerAfter_ = latestCommand_;
  if (!write) RouteQueuedAnswer_locked();
  if (write) {
    lock.unlock();
    try {
      write();
    } catch (...) {
      lock.lock();
      throw;
    }
    lock.lock();
  }

  const plat::Deadline deadline = DeadlineOf(limitMs);
  HANDLE wakeHandle = wake.handle;
  bool wakeTaken = false;  // the look after the callback took a new signal of the wake handle
  for (;;) {
    if (closed_) return Outcome::kClosed;
    if (aborts_ > 0) {
      --aborts_;
      return Outcome::kAborted;
    }
    if (answered_) {
      answer = std::move(answer_.text);
      answered_ = false;
      return Outcome::kLine;
    }
    const DWORD left = deadline.RemainingMs();
    if (left == 0) return Outcome::kTimeout;
    lock.unlock();
    const HANDLE handles[2] = {changed.Handle(), wakeHandle};
    const DWORD count = wakeHandle != nullptr ? 2 : 1;
    const DWORD result = wakeTaken ? WAIT_OBJECT_0 + 1 : WaitForMultipleObjects(count, handles, FALSE, left);
    wakeTaken = false;
    if (result == WAIT_OBJECT_0 + 1) {
      if (wake.onWake) wake.onWake();
      // Signalled once its callback has returned. A look at an auto-reset
      // event takes the signal it finds: one set while the callback ran,
      // a new wake, whose callback runs on the next turn. A manual-reset
      // event left set is still signalled at a second look; it would call
      // the callback again at once for ever, so it is not watched for the
      // rest of this wait.
      if (WaitForSingleObject(wakeHandle, 0) == WAIT_OBJECT_0) {
        if (WaitForSingleObject(wakeHandle, 0) == WAIT_OBJECT_0) {
          wakeHandle = nullptr;
        } else {
          wakeTaken = true;
        }
      }
    } else if (result == WAIT_FAILED && count == 2) {
      wakeHandle = nullptr;  // a handle that cannot be waited on: wait as without one
    }
    lock.lock();
  }
}

void Inbox::KeepAnswer(const std::string& answer) {
  const std::lock_guard<std::mutex> guard(lock_);
  keptAnswers_.push_back(answer);
}

bool Inbox::TakeKeptAnswer(std::string& answer) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (keptAnswers_.empty()) return false;
  answer = std::move(keptAnswers_.front());
  keptAnswers_.pop_front();
  return true;
}

void Inbox::DropKeptAnswers() {
  const std::lock_guard<std::mutex> guard(lock_);
  keptAnswers_.clear();
}

Inbox::Outcome Inbox::Clear(std::uint32_t settleMs) {
  const plat::TEvent changed;
  const plat::Deadline deadline(settleMs);
  std::unique_lock<std::mutex> lock(lock_);
  lines_.clear();
  keptAnswers_.clear();
  if (closed_) return Outcome::kClosed;
  const Presence presence(*this, changed, false);
  ++clearing_;
  const std::uint64_t before = cleared_;
  Outcome outcome = Outcome::kLine;
  for (;;) {
    if (closed_) {
      outcome = Outcome::kClosed;
      break;
    }
    const DWORD left = deadline.RemainingMs();
    if (cleared_ != before || left == 0) break;
    lock.unlock();
    changed.WaitFor(left);
    lock.lock();
  }
  --clearing_;
  return outcome;
}

Inbox::Outcome Inbox::Pause(std::uint32_t ms) {
  const plat::TEvent changed;
  const plat::Deadline deadline(ms);
  std::unique_lock<std::mutex> lock(lock_);
  const Presence presence(*this, changed, false);
  for (;;) {
    if (closed_) return Outcome::kClosed;
    const DWORD left = deadline.RemainingMs();
    if (left == 0) return Outcome::kTimeout;
    lock.unlock();
    changed.WaitFor(left);
    lock.lock();
  }
}

void Inbox::Abort() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (closed_ || aborts_ >= readers_) return;
  ++aborts_;
  Notify_locked();
}

void Inbox::Close() {
  const std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
  Notify_locked();
}

}  // namespace capi

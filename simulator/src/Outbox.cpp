// Outbox (see Outbox.h).
#include "Outbox.h"

namespace drvxsim {

bool Outbox::Push(std::string line, std::int64_t notBeforeMicros, Queue queue) {
  std::lock_guard<std::mutex> hold(lock_);
  // Both queues share the one limit, so waiting timer lines can get a rule's line refused;
  // interrupt requests are not counted.
  if (rules_.size() + timers_.size() >= kCapacity) return false;
  (queue == Queue::Rules ? rules_ : timers_).push_back(Line{std::move(line), notBeforeMicros});
  return true;
}

bool Outbox::TakeDue(std::int64_t nowMicros, std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the first line of each queue is looked at: a rule's line due at 50 behind one due at 100
  // waits until 100.
  const bool rule = !rules_.empty() && rules_.front().notBeforeMicros <= nowMicros;
  const bool timer = !timers_.empty() && timers_.front().notBeforeMicros <= nowMicros;
  if (!rule && !timer) return false;
  // At time 120, a timer's line due at 80 goes before a rule's line due at 100.
  std::deque<Line>& from =
      rule && (!timer || rules_.front().notBeforeMicros <= timers_.front().notBeforeMicros) ? rules_ : timers_;
  line = std::move(from.front().bytes);
  from.pop_front();
  return true;
}

int Outbox::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(rules_.size() + timers_.size());
}

void Outbox::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  rules_.clear();
  timers_.clear();
  interruptRequests_ = 0;
}

void Outbox::RequestInterrupts(int count) {
  std::lock_guard<std::mutex> hold(lock_);
  // Zero and negative counts are ignored, so the counter never drops below zero and
  // TakeInterruptRequest need only test for 0.
  if (count > 0) interruptRequests_ += count;
}

bool Outbox::TakeInterruptRequest() {
  std::lock_guard<std::mutex> hold(lock_);
  if (interruptRequests_ == 0) return false;
  --interruptRequests_;
  return true;
}

void Outbox::ClearInterruptRequests() {
  std::lock_guard<std::mutex> hold(lock_);
  interruptRequests_ = 0;
}

}  // namespace drvxsim

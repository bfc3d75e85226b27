// Outbox (see Outbox.h).
#include "Outbox.h"

namespace drvxsim {

void Outbox::Push(std::string line, std::int64_t notBeforeMicros) {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.push_back(Line{std::move(line), notBeforeMicros});
}

bool Outbox::TakeDue(std::int64_t nowMicros, std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (lines_.empty() || lines_.front().notBeforeMicros > nowMicros) return false;
  line = std::move(lines_.front().bytes);
  lines_.pop_front();
  return true;
}

bool Outbox::HasLine() const {
  std::lock_guard<std::mutex> hold(lock_);
  return !lines_.empty();
}

int Outbox::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(lines_.size());
}

void Outbox::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.clear();
  interruptRequests_ = 0;
}

void Outbox::RequestInterrupts(int count) {
  std::lock_guard<std::mutex> hold(lock_);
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

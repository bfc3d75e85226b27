// The state the threads of a served card share (see CardRelay.h).
#include "CardRelay.h"

#include "LineProtocol.h"
#include "platform/Deadline.h"

namespace vornaserver {

void CardRelay::Attach(std::shared_ptr<ClientOutput> out) {
  const std::lock_guard<std::mutex> lock(mutex_);
  client_ = std::move(out);
  commands_.clear();
}

void CardRelay::Detach(std::shared_ptr<ClientOutput> leaving) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    client_.reset();
    commands_.clear();
    // Still settling after an earlier client: none of this one's commands
    // reached the card, so the late lines are still the earlier one's.
    if (!settling_) leaving_ = std::move(leaving);
    settling_ = settleMs_ > 0;
    if (!settling_) leaving_.reset();
    settleStart_ = quietSince_ = plat::TickCount();
  }
  if (settleMs_ == 0) settled_.SetEvent();
}

CardRelay::Submitted CardRelay::Submit(std::string& command, bool mayWriteNow) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (mayWriteNow && !settling_ && !writing_ && commands_.empty()) {
      writing_ = true;
      return Submitted::kWriteNow;
    }
    if (commands_.size() >= kCommandBacklog) return Submitted::kFull;
    commands_.push_back(std::move(command));
  }
  ready_.notify_one();
  return Submitted::kQueued;
}

void CardRelay::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

CardRelay::Delivery CardRelay::Deliver(const std::string& cardLine) {
  std::shared_ptr<ClientOutput> client;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (settling_) {
      quietSince_ = plat::TickCount();
      if (leaving_) leaving_->Add(ClientLine(cardLine));
      return Delivery::kLate;
    }
    client = client_;
  }
  // Only the pump delivers, so lines keep the card's order without the lock.
  if (!client) return Delivery::kNoClient;
  switch (client->Add(ClientLine(cardLine))) {
    case ClientOutput::Push::kQueued: return Delivery::kSent;
    case ClientOutput::Push::kFirstDrop: return Delivery::kFirstDrop;
    case ClientOutput::Push::kDropped: break;
  }
  return Delivery::kDropped;
}

std::uint32_t CardRelay::NextReadLimitMs() {
  bool settled = false;
  std::uint32_t limit = kPumpTurnMs;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!settling_) return kPumpTurnMs;
    const std::uint32_t now = plat::TickCount();
    const std::uint32_t quiet = now - quietSince_;
    if (quiet >= settleMs_ || now - settleStart_ >= kSettleRounds * settleMs_) {
      settling_ = false;
      leaving_.reset();
      settled = true;
    } else {
      limit = settleMs_ - quiet;
    }
  }
  if (settled) {
    ready_.notify_all();
    settled_.SetEvent();
  }
  return limit;
}

bool CardRelay::NextCommand(std::string& command, std::shared_ptr<ClientOutput>& from) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return stopped_ || (!settling_ && !writing_ && !commands_.empty()); });
  if (stopped_) return false;
  writing_ = true;
  command = std::move(commands_.front());
  commands_.pop_front();
  from = client_;
  return true;
}

void CardRelay::CommandSent() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    if (settling_) quietSince_ = plat::TickCount();
    if (commands_.empty()) return;
  }
  ready_.notify_one();
}

}  // namespace vornaserver

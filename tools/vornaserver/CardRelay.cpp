// The state the threads of a served card share (see CardRelay.h).
#include "CardRelay.h"

#include "LineProtocol.h"
#include "platform/Deadline.h"

namespace vornaserver {

void CardRelay::Attach(std::shared_ptr<ClientOutput> out) {
  const std::lock_guard<std::mutex> lock(mutex_);
  client_ = std::move(out);
  commands_.resize(draining_ ? leaverCommands_ : 0);
}

void CardRelay::Detach(std::shared_ptr<ClientOutput> leaving) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    client_.reset();
    if (draining_) {  // an earlier leaver's commands still go out first
      commands_.resize(leaverCommands_);
      return;
    }
    if (leaving && (!commands_.empty() || (writing_ && !settling_))) {
      // It only ended its sending: what it sent still goes to the card
      // (once the card has settled after an earlier client).
      draining_ = true;
      leaverCommands_ = commands_.size();
      (settling_ ? drainingLeaver_ : leaving_) = std::move(leaving);
      return;
    }
    commands_.clear();
    // Still settling after an earlier client: none of this one's commands
    // reached the card, so the late lines are still the earlier one's.
    if (!settling_) leaving_ = std::move(leaving);
    BeginSettlingLocked();
  }
  SettledAtOnce();
}

void CardRelay::BeginSettlingLocked() {
  settling_ = settleMs_ > 0;
  if (!settling_) leaving_.reset();
  settleStart_ = quietSince_ = plat::TickCount();
}

void CardRelay::SettledAtOnce() {
  if (settleMs_ > 0) return;
  ready_.notify_all();
  settled_.SetEvent();
}

CardRelay::Submitted CardRelay::Submit(std::string& command, bool mayWriteNow) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (mayWriteNow && !settling_ && !draining_ && !writing_ && commands_.empty()) {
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
    if (draining_) {  // the leaver's own answers
      if (leaving_) leaving_->Add(ClientLine(cardLine));
      return Delivery::kSent;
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
  bool woken = false;
  std::uint32_t limit = kPumpTurnMs;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!settling_) return kPumpTurnMs;
    const std::uint32_t now = plat::TickCount();
    const std::uint32_t quiet = now - quietSince_;
    if (quiet >= settleMs_ || now - settleStart_ >= kSettleRounds * settleMs_) {
      settling_ = false;
      leaving_ = std::move(drainingLeaver_);  // null unless a leaver's commands wait for their turn
      settled = !draining_;
      woken = true;
    } else {
      limit = settleMs_ - quiet;
    }
  }
  if (woken) ready_.notify_all();
  if (settled) settled_.SetEvent();
  return limit;
}

bool CardRelay::NextCommand(std::string& command, std::shared_ptr<ClientOutput>& from) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return stopped_ || (!settling_ && !writing_ && !commands_.empty()); });
  if (stopped_) return false;
  writing_ = true;
  command = std::move(commands_.front());
  commands_.pop_front();
  if (draining_ && leaverCommands_ > 0) {
    --leaverCommands_;
    from = leaving_;
  } else {
    from = client_;
  }
  return true;
}

void CardRelay::CommandSent() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    if (settling_) quietSince_ = plat::TickCount();
    if (draining_ && leaverCommands_ == 0) {
      draining_ = false;  // the leaver's last command is out: the card settles after it
      BeginSettlingLocked();
    } else {
      if (commands_.empty()) return;
      ready_.notify_one();
      return;
    }
  }
  SettledAtOnce();
}

}  // namespace vornaserver

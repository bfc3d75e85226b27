// Which command a card line answers (see ReplyTracker.h).
#include "ReplyTracker.h"

#include <algorithm>

#include "iface/If_PCIt.h"

namespace cardlines {

ReplyTracker::Kind ReplyTracker::KindOf(const std::string& command) {
  return command == "?ver" ? Kind::kVersion : Kind::kAnswer;
}

void ReplyTracker::Await(const std::string& command) {
  awaiting_ = true;
  awaited_ = KindOf(command);
}

void ReplyTracker::GiveUp() {
  if (!awaiting_) return;
  awaiting_ = false;
  owed_.push_back(awaited_);
}

bool ReplyTracker::SettleOwed(Kind kind) {
  const auto oldest = std::find(owed_.begin(), owed_.end(), kind);
  if (oldest == owed_.end()) return false;
  // The replies owed before it, of either kind, will not come any more: the
  // card answers in turn.
  owed_.erase(owed_.begin(), oldest + 1);
  return true;
}

LineRole ReplyTracker::Classify(const std::string& line) {
  Kind kind;
  if (IsAnswerLine(line)) {
    kind = Kind::kAnswer;
  } else if (!line.empty() && line[0] == 'V') {
    kind = Kind::kVersion;
  } else {
    return LineRole::kUnasked;
  }
  if (SettleOwed(kind)) return LineRole::kLate;
  if (awaiting_ && awaited_ == kind) {
    awaiting_ = false;
    owed_.clear();  // whatever was owed before this reply will not come
    return LineRole::kReply;
  }
  return LineRole::kUnasked;
}

}  // namespace cardlines

// One client's waiting lines (see ClientOutput.h).
#include "ClientOutput.h"

#include "LineProtocol.h"

namespace vornaserver {

ClientOutput::Push ClientOutput::Add(std::string line) {
  Push result = Push::kQueued;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() >= kOutputBacklog) {
      return ++dropped_ == 1 ? Push::kFirstDrop : Push::kDropped;
    }
    lines_.push_back(std::move(line));
  }
  ready_.SetEvent();
  return result;
}

std::uint64_t ClientOutput::TakeAll(std::string& bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& line : lines_) bytes += line;
  lines_.clear();
  const std::uint64_t dropped = dropped_;
  if (dropped > 0) {
    bytes += ServerLine("dropped", std::to_string(dropped) + " card lines dropped: more than " +
                                       std::to_string(kOutputBacklog) + " waited for this client");
  }
  dropped_ = 0;
  return dropped;
}

}  // namespace vornaserver

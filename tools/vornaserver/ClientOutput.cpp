// The send side of one client's connection (see ClientOutput.h).
#include "ClientOutput.h"

#include "LineProtocol.h"

namespace vornaserver {

ClientOutput::Push ClientOutput::Add(std::string line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (finished_ || failed_) return Push::kQueued;  // the connection is ending: nobody reads any more
  // The two counts restart separately: dropped_ when the client's notice is queued,
  // droppedUnreported_ when Resume hands it to its caller. So kFirstDrop comes once per notice,
  // not once per connection.
  if (lines_.size() >= kOutputBacklog) {
    ++droppedUnreported_;
    return ++dropped_ == 1 ? Push::kFirstDrop : Push::kDropped;
  }
  NoticeLocked();
  lines_.push_back(std::move(line));
  if (!blocked_) SendLocked();
  return Push::kQueued;
}

bool ClientOutput::Resume(std::uint64_t& dropped) {
  const std::lock_guard<std::mutex> lock(mutex_);
  blocked_ = false;
  if (!finished_) {
    // The first send puts the waiting lines ahead of the notice and makes room for it; the second
    // sends the notice, which would otherwise wait for a later call.
    SendLocked();
    NoticeLocked();
    SendLocked();
  }
  dropped = droppedUnreported_;
  droppedUnreported_ = 0;
  return !failed_;
}

void ClientOutput::Finish(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Bypasses the backlog limit, so the closing line is queued even behind 1000 others; it goes out
  // only if the socket takes those first.
  if (!line.empty()) lines_.push_back(line);
  blocked_ = false;
  SendLocked();
  finished_ = true;
  lines_.clear();
}

bool ClientOutput::Blocked() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return blocked_ && !finished_ && !failed_;
}

void ClientOutput::NoticeLocked() {
  if (dropped_ == 0 || lines_.size() >= kOutputBacklog) return;
  lines_.push_back(ServerLine("dropped", std::to_string(dropped_) + " card lines dropped: more than " +
                                             std::to_string(kOutputBacklog) + " waited for this client"));
  dropped_ = 0;
}

void ClientOutput::SendLocked() {
  while (!lines_.empty() && !failed_) {
    const std::string& first = lines_.front();
    const int n = send(socket_, first.data() + sentOfFirst_, static_cast<int>(first.size() - sentOfFirst_), 0);
    if (n < 0) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) {
        blocked_ = true;
      } else {
        failed_ = true;
      }
      return;
    }
    // A send may take part of a line: if 4 of 10 bytes go, the next offers the remaining 6.
    sentOfFirst_ += static_cast<std::size_t>(n);
    if (sentOfFirst_ == first.size()) {
      lines_.pop_front();
      sentOfFirst_ = 0;
    }
  }
}

}  // namespace vornaserver

// ClientOutput: the lines waiting to be sent to one client, bounded. The
// card's lines beyond kOutputBacklog waiting are dropped and counted; the
// count is sent as a server line after the lines that did wait, once the
// client reads again. The server's own lines are held to the same bound.
//
// Threads: the card's pump and writer push; the card's network thread takes.
// mutex_ guards lines_, dropped_ and dropping_; ready_ (auto-reset) tells the
// network thread that lines wait.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/Event.h"

namespace vornaserver {

constexpr std::size_t kOutputBacklog = 1000;  // lines waiting for one client

class ClientOutput {
public:
  enum class Push { kQueued, kFirstDrop, kDropped };

  // A line as it is to be sent (LineProtocol's ClientLine or ServerLine).
  // kFirstDrop: the first line dropped since the client last caught up.
  Push Add(std::string line);
  // Appends every waiting line to bytes, and the drop notice when lines
  // were dropped; returns how many were dropped since the last take.
  std::uint64_t TakeAll(std::string& bytes);
  HANDLE ReadyEvent() const noexcept { return ready_.Handle(); }

private:
  std::mutex mutex_;
  std::deque<std::string> lines_;  // guarded by mutex_
  std::uint64_t dropped_ = 0;      // guarded by mutex_
  plat::TEvent ready_{plat::TEvent::Reset::Automatic};
};

}  // namespace vornaserver

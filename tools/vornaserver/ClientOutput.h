// ClientOutput: the send side of one client's connection. Lines are sent at
// once by the thread that has them (the card's pump, writer or network
// thread) while the socket takes them; once it does not, they wait, at most
// kOutputBacklog of them, and the network thread sends them when the
// socket signals room (FD_WRITE), or at its next look (it looks every
// kBlockedRetryMs while lines wait: an FD_WRITE that never comes, as under
// wine now and then, does not leave them waiting for ever). Lines beyond the backlog are dropped and
// counted; the count follows the lines that did wait as a server line.
// After Finish nothing more is sent, so the socket may then be closed.
//
// Threads: Add from any of the card's threads; Resume and Finish on the
// network thread. mutex_ guards every field and is held across each send
// (the socket is non-blocking, so a send never waits).
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace vornaserver {

constexpr std::size_t kOutputBacklog = 1000;  // lines waiting for one client
constexpr unsigned kBlockedRetryMs = 50;      // the network thread's look while lines wait

class ClientOutput {
public:
  explicit ClientOutput(SOCKET socket) : socket_(socket) {}

  enum class Push { kQueued, kFirstDrop, kDropped };

  // A line as it is to be sent (LineProtocol's ClientLine or ServerLine).
  // kFirstDrop: the first line dropped since the client last caught up.
  Push Add(std::string line);
  // The socket has room again: sends what waits. dropped: the lines dropped
  // since the last call. False once a send failed (the connection is lost).
  bool Resume(std::uint64_t& dropped);
  // Sends what the socket takes now and then `line` (when not empty), and
  // ends all sending.
  void Finish(const std::string& line);
  // Lines wait because the socket took no more.
  bool Blocked();

private:
  // Sends waiting lines until the socket takes no more; mutex_ held.
  void SendLocked();
  // Queues the drop notice when lines were dropped and there is room; mutex_ held.
  void NoticeLocked();

  const SOCKET socket_;
  std::mutex mutex_;
  std::deque<std::string> lines_;  // guarded by mutex_: the first may be partly sent
  std::size_t sentOfFirst_ = 0;    // guarded by mutex_
  std::uint64_t dropped_ = 0;      // guarded by mutex_: since the notice last went out
  std::uint64_t droppedUnreported_ = 0;  // guarded by mutex_: since Resume last told
  bool blocked_ = false;           // guarded by mutex_: the socket took no more; FD_WRITE will tell
  bool failed_ = false;            // guarded by mutex_
  bool finished_ = false;          // guarded by mutex_
};

}  // namespace vornaserver

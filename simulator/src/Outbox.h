// Outbox: the lines a card has to send (replies and unsolicited lines),
// oldest first, each with the earliest time it may be posted, plus the
// interrupts requested without a line.
//
// Threads: filled by the firmware thread (replies) and control-API callers
// (unsolicited lines, interrupt requests), emptied by the firmware thread;
// every member takes lock_.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace drvxsim {

class Outbox {
public:
  void Push(std::string line, std::int64_t notBeforeMicros);
  // Takes the oldest line if its time has come.
  bool TakeDue(std::int64_t nowMicros, std::string& line);
  // True while the oldest line waits for its time (the firmware stays alert).
  bool HasLine() const;
  int Pending() const;
  void Clear();

  void RequestInterrupts(int count);
  // Takes one lineless interrupt request, if any.
  bool TakeInterruptRequest();
  void ClearInterruptRequests();

private:
  struct Line {
    std::string bytes;
    std::int64_t notBeforeMicros;
  };
  mutable std::mutex lock_;
  std::deque<Line> lines_;     // guarded by lock_
  int interruptRequests_ = 0;  // guarded by lock_
};

}  // namespace drvxsim

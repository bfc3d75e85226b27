// Outbox: the lines a card has to send, each with the earliest time it may
// be posted, in two queues: the lines of the card's rules (replies, their
// unasked lines, lines posted through the control API), strictly in order,
// and the lines of its timers, which keep their own time: a timer's line
// due now goes before a rule's line that still waits for its delay. Holds
// at most kCapacity lines in all; a line pushed beyond that is refused
// (the caller counts and reports it). Plus the interrupts requested
// without a line.
//
// Threads: filled by the firmware thread (replies, timers) and control-API
// callers (unsolicited lines, interrupt requests), emptied by the firmware
// thread; every member takes lock_.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace drvxsim {

class Outbox {
public:
  static constexpr std::size_t kCapacity = 4096;
  enum class Queue { Rules, Timers };

  // False (and the line dropped) when kCapacity lines wait already.
  bool Push(std::string line, std::int64_t notBeforeMicros, Queue queue = Queue::Rules);
  // Takes the line to post now, if any: of the two queues' first lines those
  // whose time has come, the earlier (a rule's on a tie).
  bool TakeDue(std::int64_t nowMicros, std::string& line);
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
  std::deque<Line> rules_;     // guarded by lock_
  std::deque<Line> timers_;    // guarded by lock_
  int interruptRequests_ = 0;  // guarded by lock_
};

}  // namespace drvxsim

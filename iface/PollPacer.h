// PollPacer: the lengths of the reader thread's pauses between two polls of
// the answer mailbox. A line is likely soon after a read call has asked for
// one, after a command was written while a read waits, and after a line was
// taken, so the pauses start short there (1 ms) and
// double while nothing comes, up to the longest pause (the poll interval),
// which they then keep. A read that times out thus costs only the few polls
// of one ramp more than polls at the interval alone.
//
// No Windows call, no clock: the owner decides when to restart and does the
// waiting. Owned and used by one thread (the reader thread); no lock.
#pragma once

#include <cstdint>

class PollPacer {
public:
  static constexpr std::uint32_t kFirstPauseMs = 1;

  // A line is likely soon: the next pause is the first one again.
  void Restart() noexcept { next_ = kFirstPauseMs; }

  // The pause to make now, at most longestMs (0 when the longest is 0); the
  // one after it is twice as long, up to the longest.
  std::uint32_t NextPauseMs(std::uint32_t longestMs) noexcept {
    if (next_ >= longestMs) return longestMs;
    const std::uint32_t pause = next_;
    next_ = next_ > longestMs / 2 ? longestMs : next_ * 2;  // never past the longest, never overflowing
    return pause;
  }

private:
  std::uint32_t next_ = kFirstPauseMs;
};

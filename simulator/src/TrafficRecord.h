// TrafficRecord: what one card did in its mailboxes, with times on the
// simulator clock: commands taken, lines posted, interrupts raised.
//
// Threads: appended by the card's firmware thread, read and cleared by
// control-API callers; every member takes lock_.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace drvxsim {

enum class TrafficKind : int { CommandTaken = 1, LinePosted = 2, Interrupt = 3 };

struct TrafficEntry {
  TrafficKind kind;
  std::int64_t timeMicros;
  std::string text;  // the bytes of the command or line; empty for an interrupt
};

class TrafficRecord {
public:
  void Add(TrafficKind kind, std::int64_t timeMicros, std::string text = {});
  std::size_t Count() const;
  bool Get(std::size_t index, TrafficEntry& entry) const;
  void Clear();

private:
  mutable std::mutex lock_;
  std::vector<TrafficEntry> entries_;  // guarded by lock_
};

}  // namespace drvxsim

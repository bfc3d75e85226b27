// TrafficRecord: what one card did in its mailboxes, with times on the
// simulator clock: commands taken, lines posted, interrupts raised.
//
// Threads: appended by the card's firmware thread (and by the control API
// for requested interrupts), read and cleared by control-API callers; the
// record's own lock guards it (BoundedRecord.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "BoundedRecord.h"

namespace drvxsim {

enum class TrafficKind : int { CommandTaken = 1, LinePosted = 2, Interrupt = 3 };

struct TrafficEntry {
  TrafficKind kind;
  std::int64_t timeMicros;
  std::string text;  // the bytes of the command or line; empty for an interrupt
};

// Keeps the last kCapacity entries: a card that talks for as long as a
// process runs holds a bounded tail of its traffic.
class TrafficRecord : public BoundedRecord<TrafficEntry> {
public:
  static constexpr std::size_t kCapacity = 65536;
  TrafficRecord() : BoundedRecord(kCapacity, Keep::Last) {}
  void Add(TrafficKind kind, std::int64_t timeMicros, std::string text = {}) {
    BoundedRecord::Add(TrafficEntry{kind, timeMicros, std::move(text)});
  }
};

}  // namespace drvxsim

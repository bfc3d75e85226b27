// DeviceEngine: one card's firmware as a device file describes it, for one
// connection: the state values, how often each rule has matched, the timers
// of the unasked lines. Turns each command the card takes into the lines it
// sends (each with the earliest time it may be posted), and the timers into
// unasked lines when they are due.
//
// Threads: created by the card's owner before the firmware thread starts,
// then used by the firmware thread alone; it reads and writes the card's
// settings and cells, which guard themselves, and appends to the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace drvxsim {

class Card;
class SimLog;

struct ScheduledLine {
  std::string bytes;
  std::int64_t notBeforeMicros;
};

class DeviceEngine {
public:
  // Starts the state at its initial values and the timers at `nowMicros`.
  DeviceEngine(std::shared_ptr<const DeviceModel> model, Card& card, SimLog& log, std::int64_t nowMicros);

  // The lines answering `command` (its carriage return and line feed are
  // dropped), taken at `nowMicros`, in posting order.
  std::vector<ScheduledLine> Execute(const std::string& command, std::int64_t nowMicros);
  // The unasked lines whose timers are due at `nowMicros`.
  std::vector<ScheduledLine> DueTimers(std::int64_t nowMicros);
  // Lines a command would have sent beyond what the outbox can ever hold
  // (Outbox::kCapacity), not even rendered, since the last call.
  std::size_t TakeDroppedLines();

private:
  struct Context {
    const std::vector<std::string>* groups = nullptr;
    long long index = 0;
  };
  const Rule* Match(const std::string& command, std::vector<std::string>& groups);
  // Applies every change of the rule, or none when one is refused.
  bool ApplyChanges(const Rule& rule, const Context& context);
  void Schedule(const std::vector<OutgoingLine>& lines, const Context& context, std::int64_t start,
                std::vector<ScheduledLine>& out);
  // The text, rendered no further than `limit` characters.
  std::string Render(const Template& text, const Context& context, std::size_t limit) const;
  void Note(const std::string& text);  // to the log, naming the card and the file
  std::string Value(const Placeholder& p, const Context& context) const;

  std::shared_ptr<const DeviceModel> model_;
  Card& card_;
  SimLog& log_;
  std::vector<std::string> values_;     // the state, canonical texts
  std::vector<int> used_;               // matches so far, per rule of the file
  std::vector<std::int64_t> timerDue_;  // per timer; -1 when done
  long long commands_ = 0;
  std::size_t droppedLines_ = 0;
};

}  // namespace drvxsim

// DeviceModel: a device file as the firmware engine uses it, checked and
// resolved: every name a template or a change refers to is an index here,
// every regular expression compiled for the linear-time matcher. Built once by DeviceFile, never changed
// afterwards, shared read-only by the card's firmware thread (through a
// shared_ptr to const), so it needs no lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CardMap.h"
#include "DeviceTemplate.h"
#include "RegexParser.h"

namespace drvxsim {

enum class ValueType { Int, Number, Bool, String };

// One named state value. Values are kept as their canonical text ("5", "1",
// "2.5", "text"), which is also how replies show them.
struct StateVar {
  std::string name;
  ValueType type = ValueType::Int;
  std::string initial;
  std::optional<double> min;        // Int, Number
  std::optional<double> max;        // Int, Number
  std::vector<std::string> values;  // String: the allowed texts (empty: any)
};

// One line the card sends, with the wait before it (from the previous line
// of the same list; the first from the command, or from when the timer fired).
struct OutgoingLine {
  Template text;
  int delayMs = 0;
  bool terminator = true;          // false: posted without its carriage return
  bool overlong = false;           // posted whole, over the answer mailbox's length
  std::optional<Template> repeat;  // sent this many times, {i} counting 1..n
};

// Where a change writes: a state value or one of the card's published values.
struct Target {
  enum class Kind { State, DigitalInputs, Channel, Status, Counter } kind = Kind::State;
  int index = 0;  // state index, or channel/status/counter number
};

struct Change {
  Target target;
  Template value;  // "loopback" for the digital inputs returns them to the outputs
};

struct Rule {
  std::string label;  // how errors and the log name the rule: its match text
  bool isRegex = false;
  std::string exact;
  RegexProgram pattern;  // compiled for the linear-time matcher (RegexVm.h)
  std::vector<Change> changes;
  std::vector<OutgoingLine> reply;
  std::vector<OutgoingLine> unasked;  // after the reply
  std::vector<OutgoingLine> error;    // when a change is refused
  bool hasError = false;
  int uses = 0;        // 0: any number of times; else the rule matches only so often
  bool reset = false;  // state back to its initial values
};

// A line the card sends unasked on a timer, counted from the connect.
struct TimedLine {
  OutgoingLine line;
  int afterMs = -1;     // first time (-1: everyMs)
  int everyMs = -1;     // period (-1: once)
  int whileState = -1;  // sent only while this state value is true (-1: always)
};

struct CardValues {
  std::optional<bool> inputsLoopback;
  std::optional<std::uint16_t> inputsValue;
  std::array<std::optional<std::uint16_t>, kChannelCount> channels;
  std::array<std::optional<std::uint16_t>, kStatusCount> status;
  std::array<std::optional<std::uint32_t>, kCounterCount> counters;
};

struct DeviceModel {
  std::string source;  // the file's path, or "built-in"
  std::string identity = "V1.00 Vorna-PCI simulator";
  bool interrupts = true;
  std::vector<StateVar> state;
  std::vector<Rule> rules;
  // The interface's greeting at Open ("!intcom 0|1" taken silently, "?ver"
  // answered with the identity), tried after `rules` and before the default.
  std::vector<Rule> greeting;
  std::vector<TimedLine> timers;
  std::vector<OutgoingLine> defaultReply;
  bool logUnmatched = false;
  CardValues card;
};

}  // namespace drvxsim

// DeviceEngine: rules, changes, replies and timers (see DeviceEngine.h).
#include "DeviceEngine.h"

#include <cstdio>
#include <cstdlib>

#include "Card.h"
#include "DeviceFile.h"
#include "DeviceValue.h"
#include "Outbox.h"
#include "RegexVm.h"
#include "SimLog.h"

namespace drvxsim {

namespace {

// Plays the device described by a DeviceModel: a command is matched to a rule, the rule's changes
// are checked and stored, and its reply is rendered into lines stamped with the earliest time they
// may go out. Timed lines come from DueTimers, which the caller has to poll with the current time.
// Both paths render templates from the same state values and the card's live data. No lock is
// taken here around the state values, use counts and timer times, so calls must not overlap.
constexpr std::size_t kLineTextMax = kAnsTextCells - 1;  // characters before the carriage return
constexpr long long kRepeatMax = 1000;
// A rendered state value or card word longer than this is refused (so that
// a text state set from itself cannot grow without bound).
constexpr std::size_t kValueTextMax = 256;

std::size_t LineMax(const OutgoingLine& line) {
  // An overlong line has its own limit and is tested first. Otherwise a line with a terminator may
  // have 32 characters, leaving a cell for the carriage return, and one without may fill all 33.
  return line.overlong ? static_cast<std::size_t>(kOverlongLineMax) - 1
         : line.terminator ? kLineTextMax
                           : static_cast<std::size_t>(kAnsTextCells);
}

std::string Hex(unsigned long long value, int digits) {
  char buffer[24];
  // Keeps the low digits only: 0x12345 in 4 digits gives 2345, and -1 gives FFFF. From 8 digits
  // on, the count is just a minimum width.
  if (digits < 8) value &= (1ull << (4 * digits)) - 1;
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, value);
  return buffer;
}

// A value shown as the placeholder's format asks: decimal or hex, when the
// value is a number; texts as they are.
std::string Formatted(const std::string& text, int hexDigits) {
  // Negative means the text as it is, 0 decimal and more that many hex digits. "007" becomes "7"
  // in decimal; "12a" is not wholly a number and stays unchanged.
  if (hexDigits < 0) return text;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') return text;
  return hexDigits == 0 ? std::to_string(v) : Hex(static_cast<unsigned long long>(v), hexDigits);
}

std::string Finish(std::string text, const OutgoingLine& line) {
  const std::size_t max = LineMax(line);
  // Cut first, then ended, so a long text never loses its carriage return.
  if (text.size() > max) text.resize(max);
  if (line.terminator) text.push_back(kLineEnd);
  return text;
}

bool Matches(const Rule& rule, const std::string& command, std::vector<std::string>& groups) {
  return rule.isRegex ? RegexFullMatch(rule.pattern, command, groups) : command == rule.exact;
}

}  // namespace

// used_ is sized from model_, not from the parameter, which has been moved from; model_ must
// therefore stay declared before used_. The values and due times are filled in model order, since
// they are later looked up by the same index. A timer without a first delay waits one period:
// every 500 ms means first due 500000 microseconds from now.
DeviceEngine::DeviceEngine(std::shared_ptr<const DeviceModel> model, Card& card, SimLog& log, std::int64_t nowMicros)
    : model_(std::move(model)), card_(card), log_(log), used_(model_->rules.size(), 0) {
  for (const StateVar& s : model_->state) values_.push_back(s.initial);
  for (const TimedLine& t : model_->timers) {
    timerDue_.push_back(nowMicros + static_cast<std::int64_t>(t.afterMs >= 0 ? t.afterMs : t.everyMs) * 1000);
  }
}

const Rule* DeviceEngine::Match(const std::string& command, std::vector<std::string>& groups) {
  for (std::size_t r = 0; r < model_->rules.size(); ++r) {
    const Rule& rule = model_->rules[r];
    // A rule that has used up its count is passed over, so a later rule for the same command can
    // take its place. A count of 0 or less means no limit.
    if (rule.uses > 0 && used_[r] >= rule.uses) continue;
    if (!Matches(rule, command, groups)) continue;
    // The use is counted on the match, so it is spent even if the rule's changes are then refused.
    ++used_[r];
    return &rule;
  }
  // Greeting rules are tried last, so the device's own rules can override them; their uses are not
  // counted.
  for (const Rule& rule : model_->greeting) {
    if (Matches(rule, command, groups)) return &rule;
  }
  return nullptr;
}

std::vector<ScheduledLine> DeviceEngine::Execute(const std::string& raw, std::int64_t nowMicros) {
  std::string command = raw;
  while (!command.empty() && (command.back() == '\r' || command.back() == '\n')) command.pop_back();
  ++commands_;
  std::vector<ScheduledLine> out;
  std::vector<std::string> groups;
  const Rule* rule = Match(command, groups);
  if (rule == nullptr) {
    if (model_->logUnmatched) {
      log_.Write("card " + std::to_string(card_.Number()) + ": " + model_->source + ": command " +
                 std::to_string(commands_) + " \"" + command + "\" matches no rule: default reply");
    }
    Schedule(model_->defaultReply, Context{}, nowMicros, out);
    return out;
  }
  Context context;
  // An exact rule gets no groups, because the vector may still hold leftovers from a regex tried
  // before it.
  context.groups = rule->isRegex ? &groups : nullptr;
  // The reset comes before the changes, so they build on the initial values. It stays in force
  // even if the changes are then refused, and it does not renew the rules' use counts.
  if (rule->reset) {
    for (std::size_t s = 0; s < values_.size(); ++s) values_[s] = model_->state[s].initial;
  }
  if (!ApplyChanges(*rule, context)) {
    Schedule(rule->hasError ? rule->error : model_->defaultReply, context, nowMicros, out);
    return out;
  }
  Schedule(rule->reply, context, nowMicros, out);
  // Unasked lines count their delays from the last reply line: a reply after 20 ms and an unasked
  // line with a delay of 100 ms put the latter at 120 ms.
  const std::int64_t after = out.empty() ? nowMicros : out.back().notBeforeMicros;
  Schedule(rule->unasked, context, after, out);
  return out;
}

// Works in two passes: the first renders and checks all values, the second stores them. One bad
// value thus leaves everything as it was, and each value is rendered from the state before the
// rule, so two variables can be swapped.
bool DeviceEngine::ApplyChanges(const Rule& rule, const Context& context) {
  std::vector<std::string> values;
  std::vector<std::uint32_t> words;
  for (const Change& change : rule.changes) {
    // One character more than allowed is rendered, so that a text that is too long shows up as
    // such instead of being cut to a valid size.
    const std::string text = Render(change.value, context, kValueTextMax + 1);
    std::string canonical, why;
    std::uint32_t word = 0;
    bool ok = text.size() <= kValueTextMax;
    if (!ok) return false;
    switch (change.target.kind) {
      case Target::Kind::State: ok = NormaliseValue(model_->state[change.target.index], text, canonical, why); break;
      case Target::Kind::DigitalInputs:
        canonical = text;
        ok = text == "loopback" || ParseCardWord(text, 0xFFFF, word, why);
        break;
      case Target::Kind::Channel:
      case Target::Kind::Status: ok = ParseCardWord(text, 0xFFFF, word, why); break;
      case Target::Kind::Counter: ok = ParseCardWord(text, 0xFFFFFF, word, why); break;
    }
    if (!ok) return false;
    values.push_back(canonical);
    words.push_back(word);
  }
  for (std::size_t k = 0; k < rule.changes.size(); ++k) {
    const Target& t = rule.changes[k].target;
    switch (t.kind) {
      case Target::Kind::State: values_[t.index] = values[k]; break;
      case Target::Kind::DigitalInputs:
        if (values[k] == "loopback") {
          card_.settings.digInLoopback = true;
          // The input word is copied at once, because the reply rendered next may show it before
          // the card's next cycle.
          card_.SetWord(kCellDigIn, card_.Word(kCellDigOut));
        } else {
          card_.settings.digInValue = static_cast<std::uint16_t>(words[k]);
          card_.settings.digInLoopback = false;
          card_.SetWord(kCellDigIn, static_cast<std::uint16_t>(words[k]));  // at once: a reply may show it
        }
        break;
      case Target::Kind::Channel: card_.settings.channels[t.index] = static_cast<std::uint16_t>(words[k]); break;
      case Target::Kind::Status: card_.settings.status[t.index] = static_cast<std::uint16_t>(words[k]); break;
      case Target::Kind::Counter: card_.settings.counters[t.index] = words[k]; break;
    }
  }
  return true;
}

void DeviceEngine::Schedule(const std::vector<OutgoingLine>& lines, const Context& context, std::int64_t start,
                            std::vector<ScheduledLine>& out) {
  // The time runs on across lines and repeats: one line with a delay of 10 ms repeated three times
  // is due after 10, 20 and 30 ms.
  std::int64_t at = start;
  for (const OutgoingLine& line : lines) {
    long long count = 1;
    if (line.repeat) {
      const std::string text = Render(*line.repeat, context, 8);
      char* end = nullptr;
      count = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || count < 0 || count > kRepeatMax) {
        Note("\"repeat\" came to \"" + text + "\", not a count from 0 to " + std::to_string(kRepeatMax) +
             ": the line " + line.text.source + " is not sent");
        count = 0;
      }
    }
    for (long long i = 1; i <= count; ++i) {
      if (out.size() >= Outbox::kCapacity) {  // more than the outbox could ever hold: not even rendered
        // Counts this repeat and those after it: stopping at i = 8 of 10 adds 3. The break leaves
        // only the inner loop, so later lines add their own share. The bound covers reply and
        // unasked lines together, as both go into the same vector.
        droppedLines_ += static_cast<std::size_t>(count - i + 1);
        break;
      }
      Context each = context;
      each.index = i;
      at += static_cast<std::int64_t>(line.delayMs) * 1000;
      out.push_back(ScheduledLine{Finish(Render(line.text, each, LineMax(line) + 1), line), at});
    }
  }
}

void DeviceEngine::Note(const std::string& text) {
  log_.Write("card " + std::to_string(card_.Number()) + ": " + model_->source + ": " + text);
}

std::size_t DeviceEngine::TakeDroppedLines() {
  // Reading also clears, so each call reports the lines dropped since the previous one.
  const std::size_t n = droppedLines_;
  droppedLines_ = 0;
  return n;
}

std::vector<ScheduledLine> DeviceEngine::DueTimers(std::int64_t nowMicros) {
  std::vector<ScheduledLine> out;
  for (std::size_t k = 0; k < timerDue_.size(); ++k) {
    // A negative due time marks a one-time timer that has already run.
    if (timerDue_[k] < 0 || nowMicros < timerDue_[k]) continue;
    const TimedLine& timer = model_->timers[k];
    // The condition decides only whether the line is sent. The timer moves on either way, so a
    // one-time timer that comes due while its condition is false is spent.
    if (timer.whileState < 0 || IsTrue(model_->state[timer.whileState], values_[timer.whileState])) {
      out.push_back(ScheduledLine{Finish(Render(timer.line.text, Context{}, LineMax(timer.line) + 1), timer.line),
                                  nowMicros});
    }
    if (timer.everyMs < 0) {
      timerDue_[k] = -1;
    } else {
      const std::int64_t period = static_cast<std::int64_t>(timer.everyMs) * 1000;
      // Adding to the due time, not to the current time, keeps the rhythm when a poll is a little
      // late. With a period of 100 ms, due at 1000 and polled at 1030, the next is 1100; polled at
      // 1350, it is 1450 and the missed ones are skipped.
      timerDue_[k] += period;
      if (timerDue_[k] <= nowMicros) timerDue_[k] = nowMicros + period;  // no burst after a stall
    }
  }
  return out;
}

std::string DeviceEngine::Render(const Template& text, const Context& context, std::size_t limit) const {
  std::string out;
  for (const TemplatePiece& piece : text.pieces) {
    if (out.size() >= limit) break;  // cut anyway: the rest is not worth rendering
    out += piece.isPlaceholder ? Value(piece.placeholder, context) : piece.text;
  }
  // The last piece added may overshoot the limit, so the result is cut once more.
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::string DeviceEngine::Value(const Placeholder& p, const Context& context) const {
  switch (p.kind) {
    case Placeholder::Kind::Group:
      // A group the rule did not capture, or any group outside a regex rule, has no text to show
      // and is not an error.
      if (context.groups == nullptr || p.index >= static_cast<int>(context.groups->size())) return "";
      return Formatted((*context.groups)[static_cast<std::size_t>(p.index)], p.hexDigits);
    case Placeholder::Kind::State: return Formatted(values_[static_cast<std::size_t>(p.index)], p.hexDigits);
    case Placeholder::Kind::Index: return Formatted(std::to_string(context.index), p.hexDigits);
    case Placeholder::Kind::Card: break;
  }
  const int hex = p.hexDigits;
  auto word = [hex](unsigned long long v, int digits) {
    // Without a format, words show 4 hex digits and counters 6. Channel 0 at power-on shows as
    // 1111, in decimal as 4369 and with two hex digits as 11.
    return hex == 0 ? std::to_string(v) : Hex(v, hex > 0 ? hex : digits);
  };
  switch (p.card) {
    case CardValue::DigitalInputs: return word(card_.Word(kCellDigIn), 4);
    case CardValue::DigitalOutputs: return word(card_.Word(kCellDigOut), 4);
    case CardValue::Channel: return word(card_.settings.channels[p.index], 4);
    case CardValue::Status: return word(card_.settings.status[p.index], 4);
    case CardValue::Counter: return word(card_.settings.counters[p.index] & 0xFFFFFFu, 6);
    case CardValue::Irq: return card_.irq.Enabled() ? "1" : "0";
    case CardValue::Identity: {
      const std::optional<std::string> version = card_.settings.VersionLine();
      // A version line set on the card takes precedence over the identity in the device file.
      return version ? *version : model_->identity;
    }
  }
  return "";
}

}  // namespace drvxsim

// The console pane's log (see ConsoleLog.h).
#include "ConsoleLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "LineText.h"

namespace vornapanel {

using cardlines::DisplayLine;
using cardlines::LineRole;

// Expects the caller to hold mutex_, which is not recursive: locking it here as well would
// deadlock every public method that adds an entry.
void ConsoleLog::Add_locked(const TimeOfDay& at, std::string text) {
  entries_.push_back(LogEntry{nextSeq_++, at, std::move(text)});
  if (entries_.size() > kMaxEntries) {
    // The 5001st entry triggers the drop: 1000 go and 4001 stay, so the erase comes once in about
    // a thousand entries and not with each one.
    const auto drop = entries_.begin() + kMaxEntries / 5;
    // Taken before the erase, while the last dropped entry can still be read; Since compares a
    // reader's position with it.
    droppedUpTo_ = (drop - 1)->seq;
    entries_.erase(entries_.begin(), drop);
  }
}

// Sets up everything Expire needs later: the tracker awaits the command, awaited_ keeps its text
// for the message and sentMs_ starts the time limit.
void ConsoleLog::Sent(const std::string& command, std::uint32_t nowMs, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  tracker_.Await(command);
  awaited_ = command;
  sentMs_ = nowMs;
  Add_locked(at, "> " + DisplayLine(command));
}

// Undoes the wait that Sent began, so Expire does not report a missing reply for a command that
// never left.
void ConsoleLog::NotSent(const std::string& command, const std::string& error, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  tracker_.Cancel();
  Add_locked(at, "\"" + DisplayLine(command) + "\" not sent: " + DisplayLine(error));
}

void ConsoleLog::CardLine(const std::string& line, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Every line goes through the tracker, and before it is logged, since classifying may change
  // what is still awaited.
  const LineRole role = tracker_.Classify(line);
  const std::string shown = DisplayLine(line);
  // A version line that answers a command is the card's identity (a late
  // one answers an earlier ?ver).
  if (role != LineRole::kUnasked && !shown.empty() && shown[0] == 'V') identity_ = shown;
  switch (role) {
    case LineRole::kReply: Add_locked(at, shown); break;
    case LineRole::kLate: Add_locked(at, "[late] " + shown); break;
    case LineRole::kUnasked: Add_locked(at, "[unasked] " + shown); break;
  }
}

bool ConsoleLog::Expire(std::uint32_t nowMs, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The unsigned difference stays right when the tick count wraps: sent at 0xFFFFFF00 and now
  // 0x000002E8 gives 0x3E8, which is 1000 ms, so the reply is given up.
  if (!tracker_.Awaiting() || nowMs - sentMs_ < kReplyLimitMs) return false;
  tracker_.GiveUp();
  Add_locked(at, "\"" + DisplayLine(awaited_) + "\": no reply within " + std::to_string(kReplyLimitMs) +
                     " ms -- a reply that comes later is shown [late]");
  return true;
}

bool ConsoleLog::Awaiting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tracker_.Awaiting();
}

void ConsoleLog::Trace(std::int32_t direction, const std::string& text, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!trace_) return;
  // The prefix is 12 characters long, its trailing space included; a shorter text simply compares
  // unequal.
  if (text.compare(0, 12, "DPRAM digin ") == 0) {
    if (text == lastInputsTrace_) return;
    lastInputsTrace_ = text;
  }
  Add_locked(at, std::string(direction == 1 ? "[to card] " : "[from card] ") + DisplayLine(text));
}

void ConsoleLog::SetTrace(bool on) {
  const std::lock_guard<std::mutex> lock(mutex_);
  trace_ = on;
  // Forgetting the last value lets the first inputs trace after a switch be logged even if the
  // inputs did not change.
  lastInputsTrace_.clear();
}

void ConsoleLog::Note(const std::string& text, const TimeOfDay& at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Add_locked(at, DisplayLine(text));
}

std::string ConsoleLog::Identity() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return identity_;
}

void ConsoleLog::ForgetIdentity() {
  const std::lock_guard<std::mutex> lock(mutex_);
  identity_.clear();
  tracker_ = cardlines::ReplyTracker();  // a card opened anew owes nothing
}

std::vector<LogEntry> ConsoleLog::Since(std::uint64_t seq, bool& gap) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LogEntry> out;
  // With entries up to 1000 dropped, a reader at 990 has a gap and gets all that is kept, from
  // 1001 on; one at 1000 has missed none.
  gap = seq < droppedUpTo_;
  for (const LogEntry& e : entries_) {
    if (e.seq > seq) out.push_back(e);
  }
  return out;
}

void ConsoleLog::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // nextSeq_ runs on, so a position a reader holds stays valid and later entries still count as
  // new.
  entries_.clear();
}

std::string ConsoleLog::Format(const LogEntry& entry) { return StampText(entry.at) + "  " + entry.text; }

std::string ConsoleLog::SaveTo(const std::string& path) const {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Binary mode keeps the CR LF written below as it is; text mode would turn it into CR CR LF on
  // Windows.
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot write " + path + ": " + std::strerror(errno);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const LogEntry& e : entries_) {
    const std::string line = Format(e) + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()) {
      return "cannot write " + path + ": " + std::strerror(errno);
    }
  }
  // Buffered bytes may reach the disk only here, so a full disk can show up now although each
  // fwrite succeeded.
  if (std::fflush(file.get()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}

}  // namespace vornapanel

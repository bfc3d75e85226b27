// ConsoleLog: the console pane's content. Every entry has the local time it
// happened and one line of text:
//   > ?ver                         a command the panel sent
//   V1.00 Vorna-PCI simulator      the reply of the awaited command
//   [late] @@@@ a                  a reply that came after its command was given up
//   [unasked] MSG 1 OF 2           a line the card sent unasked
//   [to card] ?ver                 a trace (with the trace switch on)
//   and the panel's own notes (card opened, closed, errors).
// Which command a card line answers is told by the shared ReplyTracker, as
// vornaterm tells it; a reply not come within kReplyLimitMs is given up
// (Expire) and shown late when it comes.
//
// Threads: the card worker (Sent, NotSent, Expire, Note, traces to the
// card), the line pump (CardLine, traces from the card) and the window
// (Since, Identity, Clear, SaveTo, SetTrace) all call it; mutex_ guards every
// field. The log is bounded: past kMaxEntries the oldest fifth is dropped at
// once, and a reader that asks for entries it has missed is told of the gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "PanelFormat.h"
#include "ReplyTracker.h"

namespace vornapanel {

struct LogEntry {
  std::uint64_t seq = 0;  // 1, 2, ... in the order the entries were made
  TimeOfDay at;
  std::string text;
};

class ConsoleLog {
public:
  static constexpr std::size_t kMaxEntries = 5000;
  static constexpr std::uint32_t kReplyLimitMs = 1000;

  // The command is being sent (call before WriteLine: the card may answer
  // at once); its reply is awaited from tick nowMs.
  void Sent(const std::string& command, std::uint32_t nowMs, const TimeOfDay& at);
  // WriteLine failed: nothing is owed; the interface's message is logged.
  void NotSent(const std::string& command, const std::string& error, const TimeOfDay& at);
  // A line the card sent (carriage return included, as ReadLine gives it).
  void CardLine(const std::string& line, const TimeOfDay& at);
  // Gives the awaited reply up once kReplyLimitMs have passed since it was
  // sent; true when it did (a note says so).
  bool Expire(std::uint32_t nowMs, const TimeOfDay& at);
  bool Awaiting() const;
  // A trace of the interface (direction 1 to the card, 0 from it); logged
  // only with the trace switch on. The inputs' trace comes with every poll:
  // it is logged only when the value differs from the last one logged.
  void Trace(std::int32_t direction, const std::string& text, const TimeOfDay& at);
  void SetTrace(bool on);
  // A line of the panel's own.
  void Note(const std::string& text, const TimeOfDay& at);

  // The last version line the card gave in reply to ?ver ("" for none).
  std::string Identity() const;
  void ForgetIdentity();

  // The entries made after entry number `seq` (0: all kept). `gap` tells
  // that the bound dropped some of them: the reader should show all anew.
  // (Clear drops none in that sense: its reader empties its own view.)
  std::vector<LogEntry> Since(std::uint64_t seq, bool& gap) const;
  void Clear();
  // Writes every kept entry as a line ("09:05:03.042  text", CR LF ends).
  // "" when written, else why not.
  std::string SaveTo(const std::string& path) const;

  // "09:05:03.042  text".
  static std::string Format(const LogEntry& entry);

private:
  void Add_locked(const TimeOfDay& at, std::string text);

  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;       // guarded by mutex_, oldest first
  std::uint64_t nextSeq_ = 1;          // guarded by mutex_
  std::uint64_t droppedUpTo_ = 0;      // guarded by mutex_: the last entry the bound dropped
  cardlines::ReplyTracker tracker_;    // guarded by mutex_
  std::string awaited_;                // guarded by mutex_: the command awaited
  std::uint32_t sentMs_ = 0;           // guarded by mutex_: when it was sent
  std::string identity_;               // guarded by mutex_
  bool trace_ = false;                 // guarded by mutex_
  std::string lastInputsTrace_;        // guarded by mutex_
};

}  // namespace vornapanel

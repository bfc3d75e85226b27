// ReplyTracker: tells, for each line the card sends, whether it is the reply
// of the command being waited for, a late reply of an earlier command, or a
// line the card sent unasked. The card's lines carry no command id; what it
// does promise is to answer its commands in turn, one reply each, an
// answer-shaped line for every command but "?ver", whose reply is the
// version line (it begins with "V").
//
// While every command had its reply the tracker is in step: the first line of
// the awaited kind is the reply. A command given up on (no reply in time)
// leaves its reply owed; while replies are owed, each line of an owed kind
// is taken as the oldest owed reply of that kind and shown late, so a reply
// that cannot be attributed is never shown as a later command's. A version
// line also settles every answer owed before its "?ver" (the card answers
// in turn: those answers never came), so "?ver" puts the tracker back in
// step even after a command that the card takes silently.
//
// Plain state, no lock: its user calls it under a lock of its own (vornaterm's
// session, the panel's console).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace cardlines {

enum class LineRole { kReply, kLate, kUnasked };

class ReplyTracker {
public:
  // A command was sent and its reply is awaited from now on.
  void Await(const std::string& command);
  // The awaited reply did not come in time: it is owed from now on.
  void GiveUp();
  // The command was not sent after all (nothing is owed).
  void Cancel() { awaiting_ = false; }
  // The role of the next line the card sent; settles what it answers.
  LineRole Classify(const std::string& line);

  bool Awaiting() const { return awaiting_; }
  bool InStep() const { return owed_.empty(); }
  std::size_t Owed() const { return owed_.size(); }

private:
  enum class Kind { kAnswer, kVersion };
  static Kind KindOf(const std::string& command);
  // Drops owed replies up to and including the oldest of `kind`; false when none is owed.
  bool SettleOwed(Kind kind);

  bool awaiting_ = false;
  Kind awaited_ = Kind::kAnswer;
  std::deque<Kind> owed_;  // oldest first
};

}  // namespace cardlines

// Exports: the line exchange. Lines come out of the session's inbox, which
// the listener fills as the card sends them: line readers may wait
// together, answer waits are served one at a time per handle, as are
// writes. Lines and answers that do not fit a caller's buffer are kept for
// the next call of the same kind.
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "capi/Guard.h"
#include "capi/HandleCall.h"
#include "capi/LineOut.h"
#include "capi/vornapci.h"
#include "iface/DpramMap.h"

using namespace capi;

// The header's limits are plain numbers for C; they must be the card's.
static_assert(VPCI_MAX_COMMAND_LENGTH == dpram::DPR_CMD_TEXT_MAX, "vornapci.h and the command mailbox disagree");
static_assert(VPCI_MAX_LINE_LENGTH == dpram::DPR_ANS_TEXT_MAX, "vornapci.h and the answer mailbox disagree");
static_assert(VPCI_LINE_BUFFER_SIZE == VPCI_MAX_LINE_LENGTH + 1, "a line buffer holds the longest line and its 0");
static_assert(Inbox::kForever == VPCI_TIMEOUT_FOREVER, "the inbox and the header disagree about waiting for ever");

namespace {

// A command text the card's mailbox can hold; otherwise the refusal.
int CheckCommand(const char* text, const char* function) {
  if (text == nullptr) return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": the command text is NULL");
  const std::size_t length = std::strlen(text);
  if (length > VPCI_MAX_COMMAND_LENGTH) {
    return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": a command text of " + std::to_string(length) +
                                         " characters is refused: the card's mailbox holds at most " +
                                         std::to_string(VPCI_MAX_COMMAND_LENGTH));
  }
  return VPCI_OK;
}

int CheckLineOut(const char* buf, const std::uint32_t* needed, const char* function) {
  if (buf == nullptr && needed == nullptr) {
    return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": buf and needed are both NULL");
  }
  return VPCI_OK;
}

int CheckTimeout(std::uint32_t ms, const char* function) {
  if (ms > VPCI_TIMEOUT_MAX && ms != VPCI_TIMEOUT_FOREVER) {
    return Fail(VPCI_ERROR_ARGUMENT, std::string(function) + ": " + std::to_string(ms) +
                                         " ms is neither at most VPCI_TIMEOUT_MAX nor VPCI_TIMEOUT_FOREVER");
  }
  return VPCI_OK;
}

// The status of a wait that brought no line.
int Unanswered(Inbox::Outcome outcome) {
  switch (outcome) {
    case Inbox::Outcome::kTimeout:
      return Fail(VPCI_ERROR_TIMEOUT, TIFACE_PCIT::kReadTimeoutText);
    case Inbox::Outcome::kAborted:
      return Fail(VPCI_ERROR_ABORTED, "Operation aborted");
    case Inbox::Outcome::kClosed:
    case Inbox::Outcome::kLine:
    case Inbox::Outcome::kTooLong:
      break;
  }
  return Fail(VPCI_ERROR_ABORTED, "Operation aborted: the handle was closed");
}

// Sends a command, its turn taken; not once the handle is closing.
void Write(CardSession& session, const char* text) {
  const std::lock_guard<std::mutex> writing(session.WriteLock());
  session.CheckNotClosing();
  session.Lines().MarkCommand();
  session.Card().WriteLine(text);
}

// The call's own limit, checked; none: the handle's time-out.
using Limit = std::optional<std::uint32_t>;

int ReadLine(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed, Limit limit, const char* function) {
  const HandleCall call(handle, CallKind::kOperation, function);
  if (call.Refusal() != VPCI_OK) return call.Refusal();
  if (const int refused = CheckLineOut(buf, needed, function)) return refused;
  if (limit.has_value()) {
    if (const int refused = CheckTimeout(*limit, function)) return refused;
  }
  CardSession& session = call.Session();
  Inbox::Line line;
  const std::size_t room = buf != nullptr ? size : 0;
  const Inbox::Outcome outcome = session.Lines().TakeLine(limit.value_or(session.Timeout()), room, line);
  // A line too long for the buffer stays first in the queue: its prefix
  // and size come out now, the line itself (and its trace) with the next
  // read that has room.
  if (outcome == Inbox::Outcome::kTooLong) return CopyLineOut(line.text, buf, size, needed, function);
  if (outcome != Inbox::Outcome::kLine) return Unanswered(outcome);
  session.TraceLine(line.text);
  return CopyLineOut(line.text, buf, size, needed, function);
}

// An answer wait; a query's command is written once the wait is armed,
// without one the wait takes the answer to the latest command written.
int ReadAnswer(vpci_handle handle, bool query, const char* command, char* buf, uint32_t size, uint32_t* needed,
               Limit limit, const char* function) {
  const HandleCall call(handle, CallKind::kOperation, function);
  if (call.Refusal() != VPCI_OK) return call.Refusal();
  if (query) {
    if (const int refused = CheckCommand(command, function)) return refused;
  }
  if (const int refused = CheckLineOut(buf, needed, function)) return refused;
  if (limit.has_value()) {
    if (const int refused = CheckTimeout(*limit, function)) return refused;
  }
  CardSession& session = call.Session();
  const std::uint32_t timeout = limit.value_or(session.Timeout());
  const std::lock_guard<std::mutex> answering(session.AnswerLock());
  session.CheckNotClosing();
  std::string answer;
  if (query) {
    // The answer to this command supersedes one kept from an earlier call.
    session.Lines().DropKeptAnswers();
  }
  if (query || !session.Lines().TakeKeptAnswer(answer)) {
    std::function<void()> write;
    // A query takes its write turn before its wait is armed, so that a
    // command another call writes meanwhile, and its reply, come before
    // the wait and are never taken for this one's answer. The turn is
    // given back once the command is written.
    std::unique_lock<std::mutex> writing(session.WriteLock(), std::defer_lock);
    if (query) {
      writing.lock();
      write = [&] {
        const std::unique_lock<std::mutex> turn(std::move(writing));
        session.CheckNotClosing();
        session.Card().WriteLine(command);
      };
    }
    const Inbox::Outcome outcome = session.Lines().AwaitAnswer(write, timeout, session.WakeWatchNow(), answer);
    if (outcome != Inbox::Outcome::kLine) return Unanswered(outcome);
    // Traced once the wait is over: a line that comes meanwhile is no
    // answer of this call and goes to the line readers.
    session.TraceLine(answer);
  }
  const int status = CopyLineOut(answer, buf, size, needed, function);
  if (status == VPCI_ERROR_BUFFER_TOO_SMALL) session.Lines().KeepAnswer(answer);
  return status;
}

}  // namespace

extern "C" {

int VPCI_CALL vpci_write_line(vpci_handle handle, const char* text) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_write_line");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (const int refused = CheckCommand(text, "vpci_write_line")) return refused;
    Write(call.Session(), text);
    return VPCI_OK;
  });
}

int VPCI_CALL vpci_read_line(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed) {
  return Guarded([&]() -> int { return ReadLine(handle, buf, size, needed, Limit(), "vpci_read_line"); });
}

int VPCI_CALL vpci_read_line_timeout(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed,
                                     uint32_t timeout) {
  return Guarded([&]() -> int { return ReadLine(handle, buf, size, needed, timeout, "vpci_read_line_timeout"); });
}

int VPCI_CALL vpci_read_answer(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed) {
  return Guarded(
      [&]() -> int { return ReadAnswer(handle, false, nullptr, buf, size, needed, Limit(), "vpci_read_answer"); });
}

int VPCI_CALL vpci_read_answer_timeout(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed,
                                       uint32_t timeout) {
  return Guarded([&]() -> int {
    return ReadAnswer(handle, false, nullptr, buf, size, needed, timeout, "vpci_read_answer_timeout");
  });
}

int VPCI_CALL vpci_query(vpci_handle handle, const char* command, char* buf, uint32_t size, uint32_t* needed) {
  return Guarded(
      [&]() -> int { return ReadAnswer(handle, true, command, buf, size, needed, Limit(), "vpci_query"); });
}

int VPCI_CALL vpci_query_timeout(vpci_handle handle, const char* command, char* buf, uint32_t size,
                                 uint32_t* needed, uint32_t timeout) {
  return Guarded(
      [&]() -> int { return ReadAnswer(handle, true, command, buf, size, needed, timeout, "vpci_query_timeout"); });
}

}  // extern "C"

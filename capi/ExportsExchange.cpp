// Exports: the line exchange. WriteLine and ReadAnswer callers are served one
// at a time per handle (the card object allows no more); ReadLine callers
// may wait together. Lines that do not fit a caller's buffer are kept in the
// session for the next call of the same kind.
#include <cstring>
#include <mutex>
#include <string>

#include "capi/Guard.h"
#include "capi/HandleCall.h"
#include "capi/vornapci.h"
#include "iface/DpramMap.h"

using namespace capi;

// The header's limits are plain numbers for C; they must be the card's.
static_assert(VPCI_MAX_COMMAND_LENGTH == dpram::DPR_CMD_TEXT_MAX, "vornapci.h and the command mailbox disagree");
static_assert(VPCI_MAX_LINE_LENGTH == dpram::DPR_ANS_TEXT_MAX, "vornapci.h and the answer mailbox disagree");
static_assert(VPCI_LINE_BUFFER_SIZE == VPCI_MAX_LINE_LENGTH + 1, "a line buffer holds the longest line and its 0");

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

void Write(CardSession& session, const char* text) {
  const std::lock_guard<std::mutex> writing(session.WriteLock());
  session.Card().WriteLine(text);
}

// Waits for the next answer; the caller holds the session's answer lock.
std::string ReadAnswer_locked(CardSession& session) {
  std::string answer;
  session.ApplyWakeHandle_locked();
  session.ReadWithTimeout([&] { session.Card().ReadAnswer(answer); });
  return answer;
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
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_read_line");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (const int refused = CheckLineOut(buf, needed, "vpci_read_line")) return refused;
    CardSession& session = call.Session();
    std::string line;
    if (!session.KeptLines().Take(line)) session.ReadWithTimeout([&] { session.Card().ReadLine(line); });
    return DeliverLine(line, buf, size, needed, session.KeptLines(), "vpci_read_line");
  });
}

int VPCI_CALL vpci_read_answer(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_read_answer");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (const int refused = CheckLineOut(buf, needed, "vpci_read_answer")) return refused;
    CardSession& session = call.Session();
    const std::lock_guard<std::mutex> answering(session.AnswerLock());
    std::string answer;
    if (!session.KeptAnswers().Take(answer)) answer = ReadAnswer_locked(session);
    return DeliverLine(answer, buf, size, needed, session.KeptAnswers(), "vpci_read_answer");
  });
}

int VPCI_CALL vpci_query(vpci_handle handle, const char* command, char* buf, uint32_t size, uint32_t* needed) {
  return Guarded([&]() -> int {
    const HandleCall call(handle, CallKind::kOperation, "vpci_query");
    if (call.Refusal() != VPCI_OK) return call.Refusal();
    if (const int refused = CheckCommand(command, "vpci_query")) return refused;
    if (const int refused = CheckLineOut(buf, needed, "vpci_query")) return refused;
    CardSession& session = call.Session();
    const std::lock_guard<std::mutex> answering(session.AnswerLock());
    // The answer to this command supersedes one kept from an earlier query.
    session.KeptAnswers().Clear();
    Write(session, command);
    const std::string answer = ReadAnswer_locked(session);
    return DeliverLine(answer, buf, size, needed, session.KeptAnswers(), "vpci_query");
  });
}

}  // extern "C"

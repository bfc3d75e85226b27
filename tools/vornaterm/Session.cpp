// The terminal session over one card (see Session.h).
#include "Session.h"

#include "LineText.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace vornaterm {

using cardlines::DisplayLine;
using cardlines::LineRole;

namespace {

// The longest one read of the pump lasts: a :clear request that comes while
// the pump is between two reads (where an abort is not remembered) is seen
// at the latest when that read ends.
constexpr std::uint32_t kPumpTurnMs = 100;
// What the card's input is given to settle when it is cleared.
constexpr std::uint32_t kClearSettleMs = 100;
// Settle: the quiet that counts as the end of a burst (above two of the
// interface's 10 ms poll passes), and the longest it waits for it.
constexpr std::uint32_t kQuietMs = 60;
constexpr std::uint32_t kSettleMaxMs = 1000;

const char* Mark(LineRole role) {
  switch (role) {
    case LineRole::kReply: return "";
    case LineRole::kLate: return "[late] ";
    case LineRole::kUnasked: return "[unasked] ";
  }
  return "";
}

}  // namespace

Session::Session(TIFACE_PCIT& card, Console& console, std::int32_t timeoutMs, HANDLE interrupt)
    : card_(card), console_(console), timeoutMs_(timeoutMs), interrupt_(interrupt) {}

void Session::Start() {
  if (pump_) return;
  stop_ = false;
  pump_.reset(CreateThread(nullptr, 0, &Session::PumpEntry, this, 0, nullptr));
  if (!pump_) throw plat::Exception("cannot start the line pump thread");
}

void Session::Stop() {
  if (!pump_) return;
  stop_ = true;
  // Sticky: the pump's read ends now, or its next one at once.
  card_.Shutdown();
  WaitForSingleObject(pump_.get(), INFINITE);
  pump_.reset();
}

DWORD WINAPI Session::PumpEntry(LPVOID self) {
  static_cast<Session*>(self)->PumpLoop();
  return 0;
}

void Session::PumpLoop() {
  while (!stop_) {
    if (clearWanted_.exchange(false)) {
      try {
        card_.ClearInput(kClearSettleMs);
      } catch (const EAbort&) {
        // Stop's shutdown: the loop test decides.
      } catch (const plat::Exception& e) {
        console_.Err("vornaterm: :clear: " + e.Message());
      }
      clearDone_.SetEvent();
      continue;
    }
    std::string line;
    try {
      card_.ReadLine(line, kPumpTurnMs);  // a line, a quiet turn, :clear's abort or Stop's shutdown
    } catch (const ETimeoutIFACE&) {
      continue;
    } catch (const EAbort&) {
      continue;  // the loop test decides
    } catch (const plat::Exception& e) {
      console_.Err("vornaterm: reading from the card stopped: " + e.Message());
      return;
    }
    OnLine(line);
  }
}

void Session::OnLine(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const LineRole role = tracker_.Classify(line);
  console_.Out(Mark(role) + DisplayLine(line));
  lastLine_ = plat::TickCount();
  lineEvent_.SetEvent();
  if (role == LineRole::kReply) {
    replied_ = true;
    reply_ = line;
    replyEvent_.SetEvent();
  }
}

bool Session::ClearInput() {
  if (!pump_) {  // no pump: no other reader either
    card_.ClearInput(kClearSettleMs);
    return true;
  }
  clearDone_.ResetEvent();
  clearWanted_ = true;
  // Ends the pump's read now, so that it takes the request at once; one
  // that comes between two reads is taken when the next read's turn ends.
  card_.Abort();
  const HANDLE events[3] = {clearDone_.Handle(), interrupt_, pump_.get()};
  const DWORD result = WaitForMultipleObjects(3, events, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return true;
  if (result == WAIT_OBJECT_0 + 1) return false;
  // The pump has stopped: no other reader is left.
  clearWanted_ = false;
  card_.ClearInput(kClearSettleMs);
  return true;
}

bool Session::InStep() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tracker_.InStep();
}

Reply Session::Exchange(const std::string& command) {
  {
    // Awaited before it is sent: the card may answer before WriteLine returns.
    const std::lock_guard<std::mutex> lock(mutex_);
    tracker_.Await(command);
    replied_ = false;
    reply_.clear();
    replyEvent_.ResetEvent();
  }
  Reply reply;
  try {
    card_.WriteLine(command + "\r");
  } catch (const plat::Exception& e) {
    const std::lock_guard<std::mutex> lock(mutex_);
    tracker_.Cancel();
    reply.error = CardError::From(e);
    return reply;
  }
  const HANDLE events[2] = {replyEvent_.Handle(), interrupt_};
  const DWORD result = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(timeoutMs_));

  const std::lock_guard<std::mutex> lock(mutex_);
  if (replied_) {  // also when it came just as the wait ended
    reply.outcome = Reply::Outcome::kAnswered;
    reply.line = reply_;
  } else {
    tracker_.GiveUp();
    reply.outcome = result == WAIT_OBJECT_0 + 1 ? Reply::Outcome::kInterrupted : Reply::Outcome::kTimedOut;
  }
  return reply;
}

CardError Session::Send(const std::string& text) {
  try {
    card_.WriteLine(text + "\r");
    return CardError{};
  } catch (const plat::Exception& e) {
    return CardError::From(e);
  }
}

bool Session::Listen(std::int32_t ms) {
  if (ms <= 0) return WaitForSingleObject(interrupt_, 0) != WAIT_OBJECT_0;
  return WaitForSingleObject(interrupt_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0;
}

void Session::Settle() {
  const plat::Deadline limit(kSettleMaxMs);
  const HANDLE events[2] = {lineEvent_.Handle(), interrupt_};
  for (;;) {
    std::uint32_t quietFor;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quietFor = plat::TickCount() - lastLine_;
    }
    if (quietFor >= kQuietMs || limit.Expired()) return;
    if (WaitForMultipleObjects(2, events, FALSE, kQuietMs - quietFor) == WAIT_OBJECT_0 + 1) return;
  }
}

}  // namespace vornaterm

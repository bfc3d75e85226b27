// The terminal session over one card (see Session.h).
#include "Session.h"

#include "LineText.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace vornaterm {

using cardlines::DisplayLine;
using cardlines::LineRole;

namespace {

// The pump's ReadLine time limit: only how often it turns when nothing comes.
constexpr std::int32_t kPumpReadMs = 500;
// A pump read that failed sooner than this waits out the rest before it
// reads again, so that it never spins.
constexpr std::uint32_t kPumpMinTurnMs = 20;
// How often Stop repeats its abort while the pump has not left.
constexpr DWORD kStopRetryMs = 20;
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
    : card_(card), console_(console), timeoutMs_(timeoutMs), interrupt_(interrupt) {
  RestoreTimeout();
}

void Session::Start() {
  if (pump_) return;
  stop_ = false;
  stopEvent_.ResetEvent();
  pump_.reset(CreateThread(nullptr, 0, &Session::PumpEntry, this, 0, nullptr));
  if (!pump_) throw plat::Exception("cannot start the line pump thread");
}

void Session::Stop() {
  if (!pump_) return;
  stop_ = true;
  stopEvent_.SetEvent();
  // An abort reaches the pump only while it waits in ReadLine; repeat it
  // until the pump has seen stop_.
  while (WaitForSingleObject(pump_.get(), kStopRetryMs) == WAIT_TIMEOUT) card_.Abort();
  pump_.reset();
}

DWORD WINAPI Session::PumpEntry(LPVOID self) {
  static_cast<Session*>(self)->PumpLoop();
  return 0;
}

void Session::PumpLoop() {
  while (!stop_) {
    const std::uint32_t start = plat::TickCount();
    std::string line;
    try {
      card_.ReadLine(line);
    } catch (const EAbort&) {
      continue;  // Stop, or a stale abort: the loop test decides
    } catch (const EReadIFACE&) {
      const std::uint32_t spent = plat::TickCount() - start;
      if (spent < kPumpMinTurnMs) stopEvent_.WaitFor(kPumpMinTurnMs - spent);
      continue;  // nothing arrived within the time limit: read again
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

void Session::RestoreTimeout() { card_.FTimeout = kPumpReadMs; }

bool Session::InStep() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tracker_.InStep();
}

Reply Session::Exchange(const std::string& command) {
  RestoreTimeout();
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
    reply.error = e.Message();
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

std::string Session::Send(const std::string& text) {
  try {
    card_.WriteLine(text + "\r");
    return "";
  } catch (const plat::Exception& e) {
    return e.Message();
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

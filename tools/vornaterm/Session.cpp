// The terminal session over one card (see Session.h).
#include "Session.h"

#include "LineText.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace vornaterm {

using cardlines::DisplayLine;
using cardlines::LineRole;

namespace {

// How often ClearInput repeats its abort while the pump has not taken its
// request.
constexpr DWORD kClearRetryMs = 20;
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
        card_.ClearInput();
      } catch (const plat::Exception& e) {
        console_.Err("vornaterm: :clear: " + e.Message());
      }
      clearDone_.SetEvent();
    }
    std::string line;
    try {
      card_.ReadLine(line, TIFACE_GER::kWaitForever);  // a line, or the shutdown of Stop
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
  clearDone_.ResetEvent();
  clearWanted_ = true;
  const HANDLE events[3] = {clearDone_.Handle(), interrupt_, pump_.get()};
  for (;;) {
    // Ends the pump's read, so that it sees the request now. An abort that
    // comes while the pump is between two reads is not remembered: repeated
    // until the pump has taken the request.
    card_.Abort();
    const DWORD result = WaitForMultipleObjects(pump_ ? 3 : 2, events, FALSE, kClearRetryMs);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_OBJECT_0 + 1) return false;
    if (result == WAIT_OBJECT_0 + 2 || !pump_) {  // no pump (it stopped): no other reader either
      clearWanted_ = false;
      card_.ClearInput();
      return true;
    }
  }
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

// The terminal session over one card (see Session.h).
#include "Session.h"

#include "LineText.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace vornaterm {

namespace {

// A pump read that timed out sooner than this (a time limit of 0 or a few
// ms) waits out the rest before it reads again, so that it never spins.
constexpr std::uint32_t kPumpMinTurnMs = 20;
// How often Stop repeats its abort while the pump has not left.
constexpr DWORD kStopRetryMs = 20;

}  // namespace

Session::Session(TIFACE_PCIT& card, Console& console, std::int32_t timeoutMs)
    : card_(card), console_(console), timeoutMs_(timeoutMs) {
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
  if (state_ == State::kAwaiting) {
    if (versionQuery_ && !line.empty() && line[0] == 'V') {
      claimed_ = line;
      state_ = State::kClaimed;
      card_.Abort();  // ends the owner's ReadAnswer: the reply is here
    } else {
      held_.push_back(line);
    }
    return;
  }
  ShowUnasked_locked(line);
}

void Session::ShowUnasked_locked(const std::string& line) { console_.Out("[unasked] " + DisplayLine(line)); }

void Session::RestoreTimeout() { card_.FTimeout = timeoutMs_; }

Reply Session::Exchange(const std::string& command) {
  RestoreTimeout();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::kAwaiting;
    versionQuery_ = command == "?ver";
    held_.clear();
    claimed_.clear();
  }
  Reply reply;
  bool sent = false;
  try {
    card_.WriteLine(command + "\r");
    sent = true;
    std::string answer;
    card_.ReadAnswer(answer);
    reply.ok = true;
    reply.line = answer;
  } catch (const EAbort&) {
    reply.error = "aborted";  // the pump claimed the reply, or the session stops
  } catch (const plat::Exception& e) {
    reply.error = e.Message();
  }

  const std::lock_guard<std::mutex> lock(mutex_);
  if (reply.ok) {
    if (!claimed_.empty()) held_.insert(held_.begin(), claimed_);
  } else if (!claimed_.empty()) {
    reply = Reply{true, claimed_, ""};
  } else if (sent && !held_.empty()) {
    reply = Reply{true, held_.front(), ""};
    held_.erase(held_.begin());
  }
  // The reply first: a line that reaches the pump while a command waits
  // has, as a rule, followed its answer (the card posts its lines in turn).
  if (reply.ok) console_.Out(DisplayLine(reply.line));
  for (const std::string& line : held_) ShowUnasked_locked(line);
  held_.clear();
  claimed_.clear();
  state_ = State::kIdle;
  return reply;
}

void Session::Listen(std::int32_t ms) {
  if (ms > 0) stopEvent_.WaitFor(static_cast<DWORD>(ms));
}

}  // namespace vornaterm

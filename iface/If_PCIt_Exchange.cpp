// The command and answer exchange: WriteLine places a command in the command
// mailbox (cells 32..63, doorbell 255) and, while a read is in progress,
// tells the reader thread that a reply is likely soon; ReadLine and
// ReadAnswer count themselves in FReaders, wake the reader thread and wait
// on the events it sets; ClearInput, Reset, Abort, Cancel, Shutdown and
// SetPriority.
//
// Threads: all run on caller threads. Reads never touch the DPRAM and share
// state with the reader thread only through the holders and events. Several
// ReadLine callers may wait at once; one ReadAnswer and one WriteLine at a
// time. Abort, Cancel and Shutdown may come from any thread; FAbortGate
// makes each Abort end exactly one waiting read and a shutdown all of them
// (see AbortGate.h). The reads without a limit of their own read FTimeout
// once and run as the ones with a limit. Each ReadAnswer has
// a serial number of its own, which the reader records with the answer it
// stores, so a late answer meant for an earlier call is never taken.
#include <atomic>
#include <string>

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"
#include "iface/WaitLimit.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

const char* const kCommandForced = "DPRAM write timeout !! Semaphor vom API gesetzt";
const char* const kCommandMailboxBusy = "DPRAM write timeout !! The card keeps the command mailbox busy after it was set free";
constexpr std::uint32_t kCommandMailboxWaitMs = 500;
constexpr DWORD kResetPauseMs = 500;
constexpr std::int32_t kClearInputTimeout = 100;
// A read with a limit of 0 waits at most this long for the reader's look at
// the mailbox (a few microseconds when the reader is not held up).
constexpr std::uint32_t kLookOnceMaxMs = 100;

// A read that waits for the reader's next passes over the mailbox, counted
// for the length of that wait.
class LookInProgress {
public:
  explicit LookInProgress(std::atomic<std::int32_t>& lookers) : lookers_(lookers) { ++lookers_; }
  ~LookInProgress() { --lookers_; }
  LookInProgress(const LookInProgress&) = delete;
  LookInProgress& operator=(const LookInProgress&) = delete;

private:
  std::atomic<std::int32_t>& lookers_;
};

// A read call in progress, counted in FReaders for its whole length.
class ReadInProgress {
public:
  explicit ReadInProgress(TSyncRefCounter& readers) : readers_(readers) { readers_.Increment(); }
  ~ReadInProgress() { readers_.Decrement(); }
  ReadInProgress(const ReadInProgress&) = delete;
  ReadInProgress& operator=(const ReadInProgress&) = delete;

private:
  TSyncRefCounter& readers_;
};

// An answer awaited for the length of one ReadAnswer: FAnswerPending set and
// the call's serial number published for the reader (both cleared first on
// the way out).
class AnswerAwaited {
public:
  AnswerAwaited(TSyncFlag& pending, std::atomic<std::uint32_t>& awaited, std::uint32_t serial)
      : pending_(pending), awaited_(awaited) {
    awaited_.store(serial);
    pending_.SetValue(true);
  }
  ~AnswerAwaited() {
    pending_.SetValue(false);
    awaited_.store(0);
  }
  AnswerAwaited(const AnswerAwaited&) = delete;
  AnswerAwaited& operator=(const AnswerAwaited&) = delete;

private:
  TSyncFlag& pending_;
  std::atomic<std::uint32_t>& awaited_;
};

void CheckCommandText(const std::string& S) {
  if (S.size() > static_cast<std::size_t>(DPR_CMD_TEXT_MAX)) {
    throw EWriteIFACE("Command text of " + std::to_string(S.size()) + " characters refused: the command mailbox holds at most " +
                      std::to_string(DPR_CMD_TEXT_MAX) + "!!");
  }
  if (S.find('\0') != std::string::npos) {
    throw EWriteIFACE("Command text refused: it holds a 0 byte, which the card takes as its end!!");
  }
}

}  // namespace

const char* const TIFACE_PCIT::kReadTimeoutText = "Timeout read RS232 !";

void TIFACE_PCIT::WriteLine(const std::string& S) {
  CheckCommandText(S);
  plat::Deadline limit(kCommandMailboxWaitMs);
  bool forced = false;
  while (ReadDpram(DPR_CMD_SEM) != DPR_SEM_SET) {
    Sleep(PollIntervalMs());
    if (!limit.Passed()) continue;
    // A card that clears the mailbox again after it was forced free would
    // keep the command waiting for ever: give up once more after the force.
    if (forced) throw EWriteIFACE(kCommandMailboxBusy);
    // The card has not taken the previous command: free the mailbox ourselves.
    WriteDpram(DPR_CMD_SEM, DPR_SEM_SET);
    DoTrace(1, kCommandForced);
    forced = true;
    limit = plat::Deadline(kCommandMailboxWaitMs);
  }
  const auto length = static_cast<std::int32_t>(S.size());
  for (std::int32_t i = 0; i < length; ++i) WriteDpram(DPR_CMD_TEXT + i, static_cast<std::uint8_t>(S[i]));
  WriteDpram(DPR_CMD_TEXT + length, 0);
  WriteDpram(DPR_CMD_SEM, DPR_SEM_FREE);
  WriteDpram(DPR_DOORBELL, DPR_SEM_SET);
  // Its reply is likely soon: a reader that polls for a read already
  // waiting goes back to short pauses (an idle one is left asleep).
  if (FReaders->Count() > 0) FDemandEvent->SetEvent();
  DoTrace(1, S);
}

void TIFACE_PCIT::CheckNotShutDown() const {
  if (FAbortGate.IsShut()) throw EAbort();
}

void TIFACE_PCIT::ReadLine(std::string& S) { ReadLine(S, TimeoutMs()); }

void TIFACE_PCIT::ReadLine(std::string& S, std::uint32_t TimeoutMs) {
  // First in, last out: once the waiter has left the gate, the read touches
  // nothing of the object any more (what destruction relies on).
  const TAbortGate::Waiter waiter(FAbortGate, *FAbortEvent);
  S.clear();
  CheckNotShutDown();
  const ReadInProgress reading(*FReaders);
  FDemandEvent->SetEvent();

  std::string line;
  bool more = false;
  FLines->Pop(line, more);
  if (line.empty() && TimeoutMs == 0 && FThread) {
    // Looking once takes in the mailbox as well as the queue: a line the
    // card posted while no read was in progress is still there. The
    // reader's pass under way may have looked before it came; the one after
    // that has begun since this read was counted.
    const LookInProgress looking(FLookers);
    const std::uint32_t seen = FPollPasses.load();
    const plat::Deadline cap(kLookOnceMaxMs);
    const HANDLE events[2] = {FLineEvent->Handle(), FAbortEvent->Handle()};
    while (FPollPasses.load() - seen < 2) {
      if (waiter.TakeAbort()) throw EAbort();
      const DWORD result = WaitForMultipleObjects(2, events, FALSE, cap.RemainingMs());
      if (result == WAIT_OBJECT_0) {
        FLines->Pop(line, more);
        if (!line.empty()) break;  // else the end of a pass: look at the count
      } else if (result == WAIT_TIMEOUT || cap.Expired()) {
        break;  // the reader is held up: as much as was seen in time
      }
    }
  }
  if (line.empty()) {
    const plat::Deadline deadline = WaitLimitDeadline(TimeoutMs);
    const HANDLE events[2] = {FLineEvent->Handle(), FAbortEvent->Handle()};
    for (;;) {
      if (waiter.TakeAbort()) throw EAbort();
      const DWORD result = WaitForMultipleObjects(2, events, FALSE, deadline.RemainingMs());
      if (result == WAIT_OBJECT_0) {
        FLines->Pop(line, more);
        if (!line.empty()) break;  // else the event outlived its line: wait on
      } else if (result == WAIT_TIMEOUT || deadline.Expired()) {
        throw ETimeoutIFACE(kReadTimeoutText);
      }
      // An abort signal: the check at the top decides.
    }
  }
  // One event may stand for several queued lines: pass the rest on to the
  // next waiter.
  if (more) FLineEvent->SetEvent();
  S = line;
  DoTrace(0, S);
}

bool TIFACE_PCIT::TakeAnswer(std::uint32_t serial, std::string& answer) {
  // The reader stores the line before the serial, so a matching serial
  // comes with its line; a line stored later belongs to this call as well.
  if (FAnswerFor.load() != serial) return false;  // a late answer of an earlier call
  FAnswer->GetValue(answer);
  return true;
}

void TIFACE_PCIT::ReadAnswer(std::string& S) { ReadAnswer(S, TimeoutMs()); }

void TIFACE_PCIT::ReadAnswer(std::string& S, std::uint32_t TimeoutMs) {
  const TAbortGate::Waiter waiter(FAbortGate, *FAbortEvent);
  CheckNotShutDown();
  std::uint32_t serial = FAnswerSerial.load() + 1;
  if (serial == 0) serial = 1;  // 0 stands for "no answer awaited"
  FAnswerSerial.store(serial);
  // Only one ReadAnswer runs at a time, so a signal found set now belongs to
  // an earlier command's late answer.
  FAnswerEvent->ResetEvent();
  // Awaited before counted: the reader polls only once the call is counted,
  // and then finds its serial.
  const AnswerAwaited awaited(*FAnswerPending, FAwaitedSerial, serial);
  const ReadInProgress reading(*FReaders);
  FDemandEvent->SetEvent();

  const plat::Deadline deadline = WaitLimitDeadline(TimeoutMs);
  DWORD remaining = deadline.RemainingMs();
  const HANDLE events[3] = {FAnswerEvent->Handle(), FAbortEvent->Handle(), FWakeHandle};
  // Without a wake handle the wait is on the two events alone.
  DWORD count = FWakeHandle != nullptr ? 3 : 2;
  std::string answer;
  bool answered = false;
  while (remaining > 0) {
    if (waiter.TakeAbort()) throw EAbort();
    const DWORD result = WaitForMultipleObjects(count, events, FALSE, remaining);
    if (result == WAIT_OBJECT_0) {
      answered = TakeAnswer(serial, answer);
      if (answered) break;
    } else if (result == WAIT_OBJECT_0 + 2) {
      if (OnWake) OnWake();
    } else if (result == WAIT_TIMEOUT) {
      throw ETimeoutIFACE(kReadTimeoutText);
    } else if (result == WAIT_FAILED && count == 3) {
      count = 2;  // a wake handle that cannot be waited on: wait as without one
    }
    // An abort signal is decided by the check at the top.
    remaining = deadline.RemainingMs();  // 0 once the deadline is reached or passed
  }
  if (!answered && !(FAnswerEvent->WaitFor(0) == WAIT_OBJECT_0 && TakeAnswer(serial, answer))) {
    throw ETimeoutIFACE(kReadTimeoutText);
  }
  S = answer;
  DoTrace(0, S);
}

void TIFACE_PCIT::ClearInput() {
  FTimeout = kClearInputTimeout;
  try {
    std::string dropped;
    ReadLine(dropped);
  } catch (...) {
    // A time-out, an abort or any other failure: the queue is cleared all the same.
  }
  FLines->Clear();
}

void TIFACE_PCIT::ClearInput(std::uint32_t SettleMs) {
  try {
    std::string dropped;
    ReadLine(dropped, SettleMs);
  } catch (const EAbort&) {
    FLines->Clear();
    throw;  // the abort was meant for the caller
  } catch (const plat::Exception&) {
    // A time-out or a read failure: the queue is cleared all the same.
  }
  FLines->Clear();
}

void TIFACE_PCIT::Reset(std::int32_t Param) {
  Sleep(kResetPauseMs);
  TIFACE_GER::Reset(Param);
  FAbortEvent->ResetEvent();
  FAbortRequested = false;
}

void TIFACE_PCIT::Abort() {
  TIFACE_GER::Abort();
  FAbortGate.Raise(*FAbortEvent);
}

void TIFACE_PCIT::Cancel() { FAbortRequested = true; }

void TIFACE_PCIT::Shutdown() { FAbortGate.Shut(*FAbortEvent); }

void TIFACE_PCIT::SetPriority(std::int32_t Priority) {
  if (FThread) SetThreadPriority(FThread.get(), Priority);
}

// The command and answer exchange: WriteLine places a command in the command
// mailbox (cells 32..63, doorbell 255); ReadLine and ReadAnswer count
// themselves in FReaders, wake the reader thread and wait on the events it
// sets; ClearInput, Reset, Abort, Cancel and SetPriority.
//
// Threads: all run on caller threads. Reads never touch the DPRAM and share
// state with the reader thread only through the holders and events. Several
// ReadLine callers may wait at once; one ReadAnswer and one WriteLine at a
// time. Abort and Cancel may come from any thread; FAbortGate makes Abort
// reach a waiting read for certain (see AbortGate.h).
#include <string>

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

const char* const kReadTimeout = "Timeout read RS232 !";
const char* const kCommandForced = "DPRAM write timeout !! Semaphor vom API gesetzt";
constexpr std::uint32_t kCommandMailboxWaitMs = 500;
constexpr DWORD kResetPauseMs = 500;
constexpr std::int32_t kClearInputTimeout = 100;

// A read call in progress, counted in FReaders for its whole length; while it
// awaits an answer, FAnswerPending is set as well (cleared first on the way out).
class ReadInProgress {
public:
  ReadInProgress(TSyncRefCounter& readers, TSyncFlag* answerPending) : readers_(readers), answerPending_(answerPending) {
    readers_.Increment();
    if (answerPending_ != nullptr) answerPending_->SetValue(true);
  }
  ~ReadInProgress() {
    if (answerPending_ != nullptr) answerPending_->SetValue(false);
    readers_.Decrement();
  }
  ReadInProgress(const ReadInProgress&) = delete;
  ReadInProgress& operator=(const ReadInProgress&) = delete;

private:
  TSyncRefCounter& readers_;
  TSyncFlag* answerPending_;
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

void TIFACE_PCIT::WriteLine(const std::string& S) {
  CheckCommandText(S);
  const std::uint32_t start = plat::TickCount();
  while (ReadDpram(DPR_CMD_SEM) != DPR_SEM_SET) {
    Sleep(PollIntervalMs());
    if (plat::TickCount() - start > kCommandMailboxWaitMs) {
      // The card has not taken the previous command: free the mailbox ourselves.
      WriteDpram(DPR_CMD_SEM, DPR_SEM_SET);
      DoTrace(1, kCommandForced);
    }
  }
  const auto length = static_cast<std::int32_t>(S.size());
  for (std::int32_t i = 0; i < length; ++i) WriteDpram(DPR_CMD_TEXT + i, static_cast<std::uint8_t>(S[i]));
  WriteDpram(DPR_CMD_TEXT + length, 0);
  WriteDpram(DPR_CMD_SEM, DPR_SEM_FREE);
  WriteDpram(DPR_DOORBELL, DPR_SEM_SET);
  DoTrace(1, S);
}

void TIFACE_PCIT::ReadLine(std::string& S) {
  const TAbortGate::Waiter waiter(FAbortGate);
  const ReadInProgress reading(*FReaders, nullptr);
  FDemandEvent->SetEvent();
  S.clear();

  std::string line;
  bool more = false;
  FLines->Pop(line, more);
  if (line.empty()) {
    const plat::Deadline deadline(TimeoutMs());
    const HANDLE events[2] = {FLineEvent->Handle(), FAbortEvent->Handle()};
    for (;;) {
      if (waiter.Aborted()) throw EAbort();
      const DWORD result = WaitForMultipleObjects(2, events, FALSE, deadline.RemainingMs());
      if (result == WAIT_OBJECT_0) {
        FLines->Pop(line, more);
        if (!line.empty()) break;  // else the event outlived its line: wait on
      } else if (result == WAIT_TIMEOUT || deadline.Expired()) {
        throw EReadIFACE(kReadTimeout);
      }
      // A stale abort signal: the check at the top decides.
    }
  }
  // One event may stand for several queued lines: pass the rest on to the
  // next waiter.
  if (more) FLineEvent->SetEvent();
  S = line;
  DoTrace(0, S);
}

void TIFACE_PCIT::ReadAnswer(std::string& S) {
  const TAbortGate::Waiter waiter(FAbortGate);
  // No answer is routed while no ReadAnswer runs, so a signal found set now
  // belongs to an earlier command's late answer.
  FAnswerEvent->ResetEvent();
  const ReadInProgress reading(*FReaders, FAnswerPending);
  FDemandEvent->SetEvent();

  DWORD remaining = TimeoutMs();
  const plat::Deadline deadline(remaining);
  const HANDLE events[3] = {FAnswerEvent->Handle(), FAbortEvent->Handle(), FWakeHandle};
  // Without a wake handle the wait is on the two events alone.
  const DWORD count = FWakeHandle != nullptr ? 3 : 2;
  bool answered = false;
  while (remaining > 0) {
    if (waiter.Aborted()) throw EAbort();
    const DWORD result = WaitForMultipleObjects(count, events, FALSE, remaining);
    if (result == WAIT_OBJECT_0) {
      answered = true;
      break;
    }
    if (result == WAIT_OBJECT_0 + 2) {
      if (OnWake) OnWake();
    } else if (result == WAIT_TIMEOUT) {
      throw EReadIFACE(kReadTimeout);
    }
    // An abort signal is decided by the check at the top; a failed wait goes on.
    remaining = deadline.RemainingMs();  // 0 once the deadline is reached or passed
  }
  if (!answered && FAnswerEvent->WaitFor(0) != WAIT_OBJECT_0) throw EReadIFACE(kReadTimeout);
  std::string answer;
  FAnswer->GetValue(answer);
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

void TIFACE_PCIT::SetPriority(std::int32_t Priority) {
  if (FThread) SetThreadPriority(FThread.get(), Priority);
}

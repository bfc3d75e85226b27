// The reader thread: moves complete lines out of the answer mailbox (cells 64
// to 97) while a read call is in progress and routes them to FAnswer or
// FLines; and the interrupt notification that cuts its polling pause short.
// The pauses between polls are short after a demand (a read call begins, or
// a command is written while one waits) and after a line, longer while
// nothing comes (PollPacer), and timed precisely where the system can
// (TPauseTimer); both belong to the reader thread alone.
//
// Threads: ReaderLoop and PollAnswer run on the reader thread only, which is
// the sole reader of cells 64..97 and writer of DPR_ANS_SEM after Open (and,
// in interrupt mode, of DPR_IRQ_ACK and bridge registers 0 and 2). It shares
// data with callers only through the holders (each taking its own lock for
// one operation, never across a wait or a cell access) and the events; it
// reads FTerminated, FAbortRequested, FAbortEnabled, FPollInterval, the
// awaited answer's serial and the count of reads that look once as atomics,
// writes the serial of the answer it stores and the count of its passes,
// and clears FAbortRequested. InterruptCallback and HandleInterrupt
// run on the toolkit's interrupt thread: they read bridge register 2 and may
// set FIrqEvent, nothing else.
#include "driverx/DrvX_Dyn.h"
#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"
#include "iface/PollPacer.h"
#include "platform/PauseTimer.h"

using namespace dpram;

DWORD WINAPI ReaderThreadProc(LPVOID Parameter) {
  try {
    static_cast<TIFACE_PCIT*>(Parameter)->ReaderLoop();
  } catch (...) {
    // A failing cell access ends the thread quietly; reads then time out.
  }
  return 0;
}

void WINAPI InterruptCallback(drvx::DeviceHandle Device) {
  void* parent = drvx::HwGetParentObject(Device);
  if (parent != nullptr) static_cast<TIFACE_PCIT*>(parent)->HandleInterrupt();
}

bool IsAnswerLine(const std::string& S) {
  if (S.size() <= 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    switch (S[i]) {
      case '-': case '@': case 'C': case 'F': case 'J': case 'S': case 'T':
        break;
      default:
        return false;
    }
  }
  return true;
}

void TIFACE_PCIT::HandleInterrupt() {
  if (ReadBridgeReg(BRIDGE_REG_IRQ_STATUS) == 0) FIrqEvent->SetEvent();
}

bool TIFACE_PCIT::PollAnswer(std::string& S) {
  FAbortRequested = false;
  if (ReadDpram(DPR_ANS_SEM) != DPR_SEM_SET) return false;
  char line[DPR_ANS_TEXT_MAX];
  std::int32_t length = 0;
  for (;;) {
    const char c = static_cast<char>(ReadDpram(DPR_ANS_TEXT + length));
    line[length++] = c;
    // An abort met during the copy abandons it: the line stays in the
    // mailbox, unreleased, for a later poll, and the thread goes on.
    if (FAbortRequested && FAbortEnabled) return false;
    if (c == LINE_END || length == DPR_ANS_TEXT_MAX) break;
  }
  S.assign(line, static_cast<std::size_t>(length));
  // In interrupt mode the re-arm frees the mailbox once the interrupt is taken.
  if (!FIrqMode) WriteDpram(DPR_ANS_SEM, DPR_SEM_FREE);
  return true;
}

void TIFACE_PCIT::RouteLine(const std::string& line) {
  // The serial of the ReadAnswer waiting now (0: none) goes with the answer,
  // so that a call which has given up meanwhile does not pass its answer on
  // to the next one. Stored line first, then its serial, then the event, so
  // a woken read finds both.
  const std::uint32_t serial = FAwaitedSerial.load();
  if (serial != 0 && IsAnswerLine(line)) {
    BeforeAnswerStored();
    FAnswer->SetValue(line);
    FAnswerFor.store(serial);
    FAnswerEvent->SetEvent();
  } else {
    FLines->Push(line);
    FLineEvent->SetEvent();
  }
}

bool TIFACE_PCIT::TryReleaseMailbox() {
  if (ReadBridgeReg(BRIDGE_REG_IRQ_STATUS) != 0) return false;
  RearmInterrupt(true);
  return true;
}

void TIFACE_PCIT::ReaderLoop() {
  std::string line;
  // Interrupt mode: the line in the mailbox has been routed already and waits
  // for the interrupt to be taken before it is released; it is never routed
  // a second time.
  bool lineHeld = false;
  PollPacer pacer;
  plat::TPauseTimer pause;
  const HANDLE pauseEnds[3] = {FIrqEvent->Handle(), FDemandEvent->Handle(), FStopEvent->Handle()};
  while (!FTerminated) {
    pacer.Restart();  // woken by a read call's demand
    while (FReaders->Count() > 0 && !FTerminated) {
      if (lineHeld) {
        lineHeld = !TryReleaseMailbox();
      } else if (PollAnswer(line)) {
        RouteLine(line);
        pacer.Restart();
        if (FIrqMode) lineHeld = !TryReleaseMailbox();
      }
      // A pass is over: a read that looks once waits for it.
      FPollPasses.fetch_add(1);
      if (FLookers.load() > 0) FLineEvent->SetEvent();
      // A pause that the interrupt, a demand (a further read call, a command
      // written) or the destructor ends early; after a demand the pauses
      // start short again.
      const DWORD ended = pause.Wait(pacer.NextPauseMs(PollIntervalMs()), pauseEnds, 3);
      if (ended == WAIT_OBJECT_0 + 1) pacer.Restart();
      if (ended == WAIT_OBJECT_0 + 2) return;  // the stop is taken: no idle wait would see it
    }
    const HANDLE idle[2] = {FDemandEvent->Handle(), FStopEvent->Handle()};
    if (WaitForMultipleObjects(2, idle, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) break;
  }
}

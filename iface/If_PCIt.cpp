// TIFACE_PCIT's construction and destruction: the events, holders, thread,
// toolkit device and mutex that the object owns, created and released in a
// fixed order.
//
// Threads: both run on a caller thread. The destructor releases every read
// that waits and waits until all have left, ends and joins the reader
// thread before it frees anything the thread uses, and switches the
// interrupt service off before it frees FIrqEvent and unmaps the register
// window that the toolkit's interrupt thread uses.
#include "iface/If_PCIt.h"

#include "driverx/DrvX_Dyn.h"

TIFACE_PCIT::TIFACE_PCIT() {
  FInterfaceKind = 3;
  FTimeout = 500;
  // A member that fails to be created throws; the ones created before it are
  // freed again by their owners.
  FAnswer = std::make_unique<TSyncString>();
  FLines = std::make_unique<TSyncStringQueue>();
  FLineEvent = std::make_unique<plat::TEvent>();
  FAbortEvent = std::make_unique<plat::TEvent>();
  FAnswerEvent = std::make_unique<plat::TEvent>();
  FStopEvent = std::make_unique<plat::TEvent>();
  FDemandEvent = std::make_unique<plat::TEvent>();
  FIrqEvent = std::make_unique<plat::TEvent>();
  FReaders = std::make_unique<TSyncRefCounter>();
  FAnswerPendingOwner = std::make_unique<TSyncFlag>();
  FAnswerPending = FAnswerPendingOwner.get();
}

TIFACE_PCIT::~TIFACE_PCIT() {
  // FTerminated before FStopEvent: the reader sees the flag whichever wait it
  // wakes from.
  FTerminated = true;
  FStopEvent->SetEvent();
  // Every read still waiting is released (Close shuts the gate as Shutdown
  // does), and has left, before anything it uses is freed.
  FAbortGate.Close(*FAbortEvent);
  if (FThread) WaitForSingleObject(FThread.get(), INFINITE);

  if (FIrqMode) {
    drvx::HwDisableIsr(FDevice);
    drvx::HwDisconnectInterrupt(FDevice);
  }

  FAnswer.reset();
  FLines.reset();
  FLineEvent.reset();
  FAbortEvent.reset();
  FAnswerEvent.reset();
  FStopEvent.reset();
  FDemandEvent.reset();
  FIrqEvent.reset();
  FReaders.reset();
  FAnswerPending = nullptr;
  FAnswerPendingOwner.reset();

  FThread.reset();  // the thread has ended: its handle is closed

  if (FDevice != 0) {
    drvx::HwUnmapMemoryRange(FDevice, drvx::kRangeBridgeRegs);
    drvx::HwUnmapMemoryRange(FDevice, drvx::kRangeDpram);
    drvx::HwDisconnectDevice(FDevice);
    drvx::HwDeleteDevice(FDevice);
  }

  if (FMutex) {
    ReleaseMutex(FMutex.get());
    FMutex.reset();
  }
}

// BenchCard: a card interface object with the two looks inside that the
// benchmark needs and the public interface does not offer: the reader
// thread's handle (for its processor time) and a way to put the reader into
// its polling state without a read call in progress (for the destructor's
// time against a polling reader). Used on the benchmark's main thread.
#pragma once

#include <windows.h>

#include "iface/If_PCIt.h"

namespace vornabench {

class BenchCard : public TIFACE_PCIT {
public:
  HANDLE ReaderThread() const noexcept { return FThread.get(); }
  bool InterruptMode() const noexcept { return FIrqMode; }
  // Counts a reader without a read call: the reader thread polls until the
  // object is destroyed (the destructor does not need the count to drop).
  void KeepReaderPolling() {
    FReaders->Increment();
    FDemandEvent->SetEvent();
  }
};

}  // namespace vornabench

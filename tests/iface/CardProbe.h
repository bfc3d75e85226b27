// Test access to a card object's inner state, and memory windows that stand
// in for a mapped card where a test needs cells but no toolkit device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

// Exposes what the tests inspect. No behaviour of its own.
struct CardProbe : TIFACE_PCIT {
  using TIFACE_PCIT::FAbortEvent;
  using TIFACE_PCIT::FAnswer;
  using TIFACE_PCIT::FAnswerEvent;
  using TIFACE_PCIT::FDemandEvent;
  using TIFACE_PCIT::FDevice;
  using TIFACE_PCIT::FDeviceName;
  using TIFACE_PCIT::FDpram;
  using TIFACE_PCIT::FDpramCells;
  using TIFACE_PCIT::FIrqEvent;
  using TIFACE_PCIT::FIrqMode;
  using TIFACE_PCIT::FLineEvent;
  using TIFACE_PCIT::FLines;
  using TIFACE_PCIT::FMutex;
  using TIFACE_PCIT::FReaders;
  using TIFACE_PCIT::FRegs;
  using TIFACE_PCIT::FStopEvent;
  using TIFACE_PCIT::FTerminated;
  using TIFACE_PCIT::FThread;
  using TIFACE_PCIT::FThreadId;
  using TIFACE_PCIT::HandleInterrupt;
  using TIFACE_PCIT::PollAnswer;
  using TIFACE_PCIT::RearmInterrupt;
  using TIFACE_PCIT::RouteLine;
  using TIFACE_PCIT::SetDpramWindow;

  // ReadLine with a limit of its own; returns the line.
  std::string ReadLineWithin(std::uint32_t timeout) {
    std::string s;
    ReadLine(s, timeout);
    return s;
  }
};

// Plain memory shaped like the two windows: DPRAM cells at a 4-byte stride
// (the counter block included) and 256 bridge registers.
struct FakeWindows {
  std::vector<std::uint8_t> dpram = std::vector<std::uint8_t>((dpram::DPR_COUNTER_LAST + 1) * 4, 0);
  std::vector<std::uint8_t> regs = std::vector<std::uint8_t>(256, 0);

  std::uint8_t& Cell(int i) { return dpram[static_cast<std::size_t>(i) * 4]; }
  void AttachTo(CardProbe& card) {
    card.SetDpramWindow(dpram.data());
    card.FRegs = regs.data();
  }
  // True when nothing but cells (stride 4) was ever written.
  bool GapsUntouched() const {
    for (std::size_t i = 0; i < dpram.size(); ++i)
      if (i % 4 != 0 && dpram[i] != 0) return false;
    return true;
  }
};

// Records the traces of one object.
struct TraceLog {
  struct Entry {
    std::int32_t direction;
    std::string text;
  };
  std::vector<Entry> entries;
  void Attach(TIFACE_GER& iface) {
    iface.OnTrace = [this](TIFACE_GER*, std::int32_t d, const std::string& t) { entries.push_back({d, t}); };
  }
};

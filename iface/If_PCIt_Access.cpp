// Single-byte access to the card's two windows: DPRAM cells (guarded by range
// and mapping), bridge registers (unguarded), the counter block's cells, and
// the interrupt re-arm sequence.
//
// Every access is one volatile byte read or write, so the compiler neither
// caches, merges, repeats nor reorders it: the card changes cells at any time
// and some accesses are signals in themselves. No lock: exclusion between
// host and card rests on the semaphore cells. Called from caller threads, the
// reader thread and (bridge register 2 only) the toolkit's interrupt thread.
#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

using namespace dpram;

namespace {

const char* const kReadError = "PCI read error!!";
const char* const kWriteError = "PCI write error!!";

// One guarded cell access: the cell must lie in first..last and the DPRAM
// window must be mapped, else nothing is touched.
std::uint8_t ReadCell(volatile std::uint8_t* dpram, std::int32_t index, std::int32_t first, std::int32_t last) {
  if (index < first || index > last || dpram == nullptr) throw EReadIFACE(kReadError);
  return dpram[index * DPR_CELL_STRIDE];
}

void WriteCell(volatile std::uint8_t* dpram, std::int32_t index, std::int32_t first, std::int32_t last,
               std::uint8_t value) {
  if (index < first || index > last || dpram == nullptr) throw EWriteIFACE(kWriteError);
  dpram[index * DPR_CELL_STRIDE] = value;
}

}  // namespace

std::uint8_t TIFACE_PCIT::ReadDpram(std::int32_t Index) {
  return ReadCell(FDpram, Index, 0, DPR_LAST_CELL);
}

void TIFACE_PCIT::WriteDpram(std::int32_t Index, std::uint8_t Value) {
  WriteCell(FDpram, Index, 0, DPR_LAST_CELL, Value);
}

std::uint16_t TIFACE_PCIT::ReadDpramWord(std::int32_t Index) {
  const std::uint8_t high = ReadDpram(Index + 1);
  const std::uint8_t low = ReadDpram(Index);
  return static_cast<std::uint16_t>(high * 256 + low);
}

void TIFACE_PCIT::WriteDpramWord(std::int32_t Index, std::uint16_t Value) {
  WriteDpram(Index, static_cast<std::uint8_t>(Value & 0xFF));
  WriteDpram(Index + 1, static_cast<std::uint8_t>(Value >> 8));
}

std::uint8_t TIFACE_PCIT::ReadBridgeReg(std::uint8_t Index) { return FRegs[Index]; }

void TIFACE_PCIT::WriteBridgeReg(std::uint8_t Index, std::uint8_t Value) { FRegs[Index] = Value; }

std::uint8_t TIFACE_PCIT::ReadCounterCell(std::int32_t Index) {
  return ReadCell(FDpram, Index, DPR_COUNTER_SEM, DPR_COUNTER_LAST);
}

void TIFACE_PCIT::WriteCounterCell(std::int32_t Index, std::uint8_t Value) {
  WriteCell(FDpram, Index, DPR_COUNTER_SEM, DPR_COUNTER_LAST, Value);
}

void TIFACE_PCIT::RearmInterrupt(bool ReaderForm) {
  static_cast<void>(ReadDpram(DPR_IRQ_ACK));  // the read is part of the acknowledge
  WriteDpram(DPR_IRQ_ACK, 0);
  WriteBridgeReg(BRIDGE_REG_IRQ_CONTROL, BRIDGE_IRQ_REARM);
  WriteBridgeReg(BRIDGE_REG_IRQ_STATUS, BRIDGE_IRQ_REARM);
  if (ReaderForm) WriteDpram(DPR_ANS_SEM, DPR_SEM_FREE);
}

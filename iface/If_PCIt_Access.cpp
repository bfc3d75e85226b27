// Single-byte access to the card's two windows: DPRAM cells (guarded by range,
// by mapping and by how far the mapping reaches), bridge registers
// (unguarded), the counter block's cells, and the interrupt re-arm sequence.
//
// Every access is one volatile byte read or write, so the compiler neither
// caches, merges, repeats nor reorders it: the card changes cells at any time
// and some accesses are signals in themselves. No lock: exclusion between
// host and card rests on the semaphore cells. Called from caller threads, the
// reader thread and (bridge register 2 only) the toolkit's interrupt thread.
#include <cstddef>

#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

using namespace dpram;

namespace {

const char* const kReadError = "PCI read error!!";
const char* const kWriteError = "PCI write error!!";

// One guarded cell access: the cell must lie in first..last and within the
// `reach` cells the DPRAM mapping covers, else nothing is touched (a null
// window reaches no cell).
bool Guarded(std::int32_t index, std::int32_t first, std::int32_t last, std::int32_t reach) {
  return index >= first && index <= last && index < reach;
}

std::uint8_t ReadCell(volatile std::uint8_t* dpram, std::int32_t reach, std::int32_t index, std::int32_t first,
                      std::int32_t last) {
  if (!Guarded(index, first, last, reach)) throw EReadIFACE(kReadError);
  return dpram[index * DPR_CELL_STRIDE];
}

void WriteCell(volatile std::uint8_t* dpram, std::int32_t reach, std::int32_t index, std::int32_t first,
               std::int32_t last, std::uint8_t value) {
  if (!Guarded(index, first, last, reach)) throw EWriteIFACE(kWriteError);
  dpram[index * DPR_CELL_STRIDE] = value;
}

// Bytes of committed memory from `start` on: the rest of its region and the
// committed regions of the same allocation that follow it. Protection is not
// asked: pages may be guarded on purpose (a debugger, a tracer).
std::size_t CommittedBytesFrom(const volatile void* start) {
  const auto* address = const_cast<const std::uint8_t*>(static_cast<const volatile std::uint8_t*>(start));
  MEMORY_BASIC_INFORMATION first{};
  if (VirtualQuery(address, &first, sizeof first) != sizeof first || first.State != MEM_COMMIT) return 0;
  const auto* end = static_cast<const std::uint8_t*>(first.BaseAddress) + first.RegionSize;
  for (;;) {
    MEMORY_BASIC_INFORMATION next{};
    if (VirtualQuery(end, &next, sizeof next) != sizeof next || next.State != MEM_COMMIT ||
        next.AllocationBase != first.AllocationBase || next.RegionSize == 0) {
      break;
    }
    end = static_cast<const std::uint8_t*>(next.BaseAddress) + next.RegionSize;
  }
  return static_cast<std::size_t>(end - address);
}

}  // namespace

void TIFACE_PCIT::SetDpramWindow(volatile std::uint8_t* window) {
  FDpram = window;
  FDpramCells = 0;
  if (window == nullptr) return;
  // A cell is reachable when its byte is: cell i sits at byte 4 * i.
  const std::size_t bytes = CommittedBytesFrom(window);
  const std::size_t cells = bytes == 0 ? 0 : (bytes - 1) / DPR_CELL_STRIDE + 1;
  const std::size_t known = DPR_COUNTER_LAST + 1;  // no cell beyond the map is ever asked for
  FDpramCells = static_cast<std::int32_t>(cells < known ? cells : known);
}

std::uint8_t TIFACE_PCIT::ReadDpram(std::int32_t Index) {
  return ReadCell(FDpram, FDpramCells, Index, 0, DPR_LAST_CELL);
}

void TIFACE_PCIT::WriteDpram(std::int32_t Index, std::uint8_t Value) {
  WriteCell(FDpram, FDpramCells, Index, 0, DPR_LAST_CELL, Value);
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
  return ReadCell(FDpram, FDpramCells, Index, DPR_COUNTER_SEM, DPR_COUNTER_LAST);
}

void TIFACE_PCIT::WriteCounterCell(std::int32_t Index, std::uint8_t Value) {
  WriteCell(FDpram, FDpramCells, Index, DPR_COUNTER_SEM, DPR_COUNTER_LAST, Value);
}

void TIFACE_PCIT::RearmInterrupt(bool ReaderForm) {
  static_cast<void>(ReadDpram(DPR_IRQ_ACK));  // the read is part of the acknowledge
  WriteDpram(DPR_IRQ_ACK, 0);
  WriteBridgeReg(BRIDGE_REG_IRQ_CONTROL, BRIDGE_IRQ_REARM);
  WriteBridgeReg(BRIDGE_REG_IRQ_STATUS, BRIDGE_IRQ_REARM);
  if (ReaderForm) WriteDpram(DPR_ANS_SEM, DPR_SEM_FREE);
}

// The host access trace: what it records for the host's reads and writes of
// both windows, accesses between cells and wider than a byte, several host
// threads at once, faults outside the traced views, and how tracing ends.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SimTestSupport.h"

namespace {

using simtest::ConnectedCard;
using simtest::Dx;

constexpr int kCard = 0;  // the card ConnectedCard brings up

// Copies the record from index 0 until the simulator has no further entry. Reading the record does
// not add to it.
std::vector<DrvXSimAccess> Accesses() {
  std::vector<DrvXSimAccess> all;
  DrvXSimAccess a;
  for (int i = 0; DrvXSim_GetAccess(kCard, i, &a) == 1; ++i) all.push_back(a);
  return all;
}

// Asks the system about the page instead of touching it, so a check on a traced view causes no
// fault and no entry. If the query fails the result is 0, which equals none of the protections
// expected here.
DWORD Protection(const volatile void* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(const_cast<const void*>(address), &info, sizeof info);
  return info.Protect;
}

class AccessTrace : public ConnectedCard {
protected:
  void SetUp() override {
    ConnectedCard::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the set-up would go on with a card that is not connected.
    if (HasFatalFailure()) return;
    // With the firmware halted, the tests can expect exact cell values that only their own writes
    // determine.
    DrvXSim_SetFirmwareHalted(kCard, 1);
  }
  void TearDown() override {
    // The tests leave the trace on, also when an assertion cuts them short, so it is ended here
    // before the base class takes the card down.
    DrvXSim_SetAccessTrace(kCard, 0);
    ConnectedCard::TearDown();
  }
};

TEST_F(AccessTrace, RecordsEachHostAccessInOrderWithItsValue) {
  DrvXSim_WriteCell(kCard, 64, 0xA5);
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  // Cells lie four bytes apart in the host's view: cell 64 is at offset 256 and cell 33 at 132.
  // Registers are addressed byte by byte, so there index and offset are equal.
  EXPECT_EQ(dpram[64 * 4], 0xA5);
  dpram[33 * 4] = 0x3C;
  regs[2] = 7;
  EXPECT_EQ(regs[0], 0);
  // The card's side is not traced.
  DrvXSim_WriteCell(kCard, 65, 1);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, 33), 0x3C);

  const std::vector<DrvXSimAccess> a = Accesses();
  // Two reads and two writes by the host; the DrvXSim_WriteCell and DrvXSim_ReadCell calls must
  // add nothing.
  ASSERT_EQ(a.size(), 4u);
  const struct {
    int window, index, offset, write, value;
  } expected[] = {{DRVXSIM_WINDOW_DPRAM, 64, 256, 0, 0xA5},
                  {DRVXSIM_WINDOW_DPRAM, 33, 132, 1, 0x3C},
                  {DRVXSIM_WINDOW_REGS, 2, 2, 1, 7},
                  {DRVXSIM_WINDOW_REGS, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].window, expected[i].window);
    EXPECT_EQ(a[i].index, expected[i].index);
    EXPECT_EQ(a[i].offset, expected[i].offset);
    EXPECT_EQ(a[i].write, expected[i].write);
    EXPECT_EQ(a[i].value, expected[i].value);
    EXPECT_EQ(a[i].size, 1);
    EXPECT_EQ(a[i].threadId, GetCurrentThreadId());
    // Equal times are allowed, as two accesses can fall into the same microsecond.
    if (i > 0) {
      EXPECT_GE(a[i].timeMicros, a[i - 1].timeMicros);
    }
  }
  DrvXSim_ClearAccesses(kCard);
  EXPECT_EQ(DrvXSim_AccessCount(kCard), 0);
}

TEST_F(AccessTrace, AccessesBetweenCellsAndWiderThanAByteAreShownAsSuch) {
  DrvXSim_WriteCell(kCard, 10, 0x11);
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  dpram[10 * 4 + 1] = 0x22;                                          // between cells 10 and 11
  // Little-endian: 0x11 from offset 40 and 0x22 from offset 41 give 0x2211, with the two remaining
  // gap bytes zero. The volatile pointer keeps this a real read of the view.
  const std::uint32_t wide = *reinterpret_cast<volatile std::uint32_t*>(dpram + 10 * 4);  // cell 10 and its gap
  *reinterpret_cast<volatile std::uint16_t*>(dpram + 4097 * 1) = 0x3344;  // unaligned, second page
  EXPECT_EQ(wide, 0x2211u);

  const std::vector<DrvXSimAccess> a = Accesses();
  ASSERT_EQ(a.size(), 3u);
  // Offset 41 is no multiple of four, so no cell belongs to it and the index is -1.
  EXPECT_EQ(a[0].index, -1);
  EXPECT_EQ(a[0].offset, 41);
  EXPECT_EQ(a[0].write, 1);
  EXPECT_EQ(a[0].value, 0x22);
  EXPECT_EQ(a[1].index, 10);
  EXPECT_EQ(a[1].size, 4);
  // The record keeps only the first byte of a wide access: 0x11 of 0x2211 here, and 0x44 of 0x3344
  // below. The size tells that more was touched.
  EXPECT_EQ(a[1].value, 0x11);
  EXPECT_EQ(a[2].index, -1);
  EXPECT_EQ(a[2].offset, 4097);
  EXPECT_EQ(a[2].size, 2);
  EXPECT_EQ(a[2].value, 0x44);
}

TEST_F(AccessTrace, HostThreadsOnDifferentPagesAreAllRecorded) {
  constexpr int kEach = 200;
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  std::atomic<bool> go{false};
  // The threads wait for go so that their writes overlap; each then writes 0 to 199 to its own
  // byte.
  auto writer = [&](volatile std::uint8_t* byte) {
    while (!go) Sleep(0);
    for (int i = 0; i < kEach; ++i) *byte = static_cast<std::uint8_t>(i);
  };
  std::thread first(writer, regs + 3);
  std::thread second(writer, dpram + 8 * 4);          // page 0
  std::thread third(writer, dpram + 3000 * 4);        // page 2
  go = true;
  first.join();
  second.join();
  third.join();
  const std::vector<DrvXSimAccess> a = Accesses();
  // The total is 600 and each place must have exactly 200, so no entry is lost, doubled or
  // assigned to another place.
  ASSERT_EQ(a.size(), 3u * kEach);
  int perPlace[3] = {};
  for (const DrvXSimAccess& e : a) {
    ASSERT_EQ(e.write, 1);
    if (e.window == DRVXSIM_WINDOW_REGS && e.index == 3) ++perPlace[0];
    if (e.window == DRVXSIM_WINDOW_DPRAM && e.index == 8) ++perPlace[1];
    if (e.window == DRVXSIM_WINDOW_DPRAM && e.index == 3000) ++perPlace[2];
  }
  for (const int n : perPlace) EXPECT_EQ(n, kEach);
  // Tracing must not swallow the writes either: the cell holds the last value, 199.
  EXPECT_EQ(DrvXSim_ReadCell(kCard, 3000), kEach - 1);
}

// A fault outside the traced views goes on to the program's own handler.
void* g_ownPage = nullptr;
std::atomic<int> g_ownFaults{0};

// For an access violation, ExceptionInformation[1] is the address that was touched. Only the first
// byte of the page matches; everything else is passed on. Once the page is opened, continuing
// repeats the faulting instruction, which now succeeds.
LONG CALLBACK OpenOwnPage(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& r = *info->ExceptionRecord;
  if (r.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || reinterpret_cast<void*>(r.ExceptionInformation[1]) != g_ownPage)
    return EXCEPTION_CONTINUE_SEARCH;
  ++g_ownFaults;
  DWORD old = 0;
  VirtualProtect(g_ownPage, 4096, PAGE_READWRITE, &old);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(AccessTrace, FaultsElsewhereReachTheProgramsHandlers) {
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  g_ownPage = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(g_ownPage, nullptr);
  // The 0 puts this handler behind those already registered, so it sees the fault only if they
  // pass it on.
  PVOID handler = AddVectoredExceptionHandler(0, &OpenOwnPage);
  *static_cast<volatile std::uint8_t*>(g_ownPage) = 9;
  dpram[5 * 4] = 1;
  RemoveVectoredExceptionHandler(handler);
  VirtualFree(g_ownPage, 0, MEM_RELEASE);
  // One fault only, since the page stays open after the first. The count of one below is the write
  // to cell 5; the write to the program's own page must not be in the record.
  EXPECT_EQ(g_ownFaults, 1);
  ASSERT_EQ(DrvXSim_AccessCount(kCard), 1);
}

// Each way the trace ends leaves both host views open and records no more.
enum class End { TraceOff, Unmap, Disconnect, Reset };

class TraceEnd : public AccessTrace, public ::testing::WithParamInterface<End> {};

TEST_P(TraceEnd, LeavesTheViewsOpen) {
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  // Tracing works by closing the pages, so that each host access faults and can be recorded. Later
  // pages of the window must be closed too, not just the first.
  EXPECT_EQ(Protection(dpram), static_cast<DWORD>(PAGE_NOACCESS));
  EXPECT_EQ(Protection(dpram + 3 * 4096), static_cast<DWORD>(PAGE_NOACCESS));
  EXPECT_EQ(Protection(regs), static_cast<DWORD>(PAGE_NOACCESS));
  dpram[0] = 1;
  switch (GetParam()) {
    case End::TraceOff: DrvXSim_SetAccessTrace(kCard, 0); break;
    // Only the register window is unmapped, yet the trace must end for the cell window as well.
    case End::Unmap: Dx().HwUnmapMemoryRange(device, drvx::kRangeBridgeRegs); break;
    case End::Disconnect: Dx().HwDisconnectDevice(device); break;
    case End::Reset:
      Dx().HwDeleteDevice(device);
      // The handle is no longer valid once the device is deleted, so the fixture must not keep it.
      device = 0;
      ASSERT_EQ(DrvXSim_Reset(), 1);
      break;
  }
  // The old pointers are still used after the disconnect and the reset; the views must remain
  // mapped and writable.
  for (const volatile std::uint8_t* view : {dpram, dpram + 3 * 4096, regs})
    EXPECT_EQ(Protection(view), static_cast<DWORD>(PAGE_READWRITE));
  dpram[0] = 2;
  regs[0] = 2;
  // The single entry is the write of 1 made before the trace ended; the two writes of 2 must not
  // appear.
  EXPECT_EQ(DrvXSim_AccessCount(kCard), GetParam() == End::Reset ? 0 : 1);  // power-on clears the record
}

// The names are looked up by enum value, so they must stay in the order of End.
std::string EndName(const ::testing::TestParamInfo<End>& info) {
  const char* const names[] = {"TraceOff", "Unmap", "Disconnect", "Reset"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, TraceEnd, ::testing::Values(End::TraceOff, End::Unmap, End::Disconnect, End::Reset),
                         EndName);

}  // namespace

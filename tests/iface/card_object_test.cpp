// The card object without a toolkit device: its state when new, the cell and
// register access with its guards, the re-arm forms, the interrupt handler,
// one poll of the answer mailbox and the answer-line rule. Windows are plain
// memory attached to the object.
#include <gtest/gtest.h>

#include <string>

#include "CardProbe.h"

using namespace dpram;

namespace {

// Exercises a CardProbe that is never opened, so no device or reader thread takes part. Most tests
// attach FakeWindows as the card's memory, call one operation directly and then look at both its
// result and the bytes left behind; DpramReach uses system pages instead, because there the size
// of the mapping matters. Signalled looks at an event without waiting, and on an auto-reset event
// a successful look also consumes the signal, so a second look would find nothing.
bool Signalled(const plat::TEvent& e) { return e.WaitFor(0) == WAIT_OBJECT_0; }

TEST(CardObject, NewObjectIsClosedWithNothingSignalled) {
  CardProbe card;
  EXPECT_EQ(card.FInterfaceKind, 3);
  EXPECT_EQ(card.FTimeout, 500);
  EXPECT_EQ(card.FPollInterval, 10);
  EXPECT_FALSE(card.FThread);
  EXPECT_EQ(card.FThreadId, 0u);
  EXPECT_EQ(card.FDevice, 0u);
  EXPECT_FALSE(card.FMutex);
  EXPECT_FALSE(card.FIrqMode);
  EXPECT_FALSE(card.FTerminated);
  EXPECT_EQ(card.FDpram, nullptr);
  EXPECT_EQ(card.FRegs, nullptr);
  EXPECT_EQ(card.FDeviceName, "");
  // An assertion that stops the test, because the next line dereferences the pointer.
  ASSERT_NE(card.FAnswerPending, nullptr);
  EXPECT_FALSE(card.FAnswerPending->GetValue());
  EXPECT_EQ(card.FReaders->Count(), 0);
  for (const plat::TEvent* e : {card.FLineEvent.get(), card.FAbortEvent.get(), card.FAnswerEvent.get(),
                                card.FStopEvent.get(), card.FDemandEvent.get(), card.FIrqEvent.get()}) {
    EXPECT_FALSE(Signalled(*e));
  }
  EXPECT_EQ(card.GetStatus(), 0);
  EXPECT_EQ(card.GetExtStatus(), 0);
  card.SetPriority(THREAD_PRIORITY_HIGHEST);  // no thread: no effect
}

struct CellCase {
  std::int32_t index;
  bool valid;
};

class CellGuard : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellGuard, AcceptsExactlyCellsZeroTo255) {
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  const CellCase c = GetParam();
  if (c.valid) {
    w.Cell(c.index) = 0x5A;
    EXPECT_EQ(card.ReadDpram(c.index), 0x5A);
    card.WriteDpram(c.index, 0xA5);
    EXPECT_EQ(w.Cell(c.index), 0xA5);
    // Catches a wrong stride: cell 255 belongs at byte 1020, and a stride of 1 would put 0xA5 at
    // byte 255, between two cells.
    EXPECT_TRUE(w.GapsUntouched());
  } else {
    const std::vector<std::uint8_t> before = w.dpram;
    // Written out instead of EXPECT_THROW so that the message can be checked; ADD_FAILURE is
    // reached only when nothing was thrown.
    try {
      card.ReadDpram(c.index);
      ADD_FAILURE() << "read accepted";
    } catch (const EReadIFACE& e) {
      EXPECT_EQ(e.Message(), "PCI read error!!");
    }
    try {
      card.WriteDpram(c.index, 1);
      ADD_FAILURE() << "write accepted";
    } catch (const EWriteIFACE& e) {
      EXPECT_EQ(e.Message(), "PCI write error!!");
    }
    EXPECT_EQ(w.dpram, before);
  }
}

// DPR_COUNTER_SEM lies inside the attached memory and is still refused, so the limit of 255 does
// not come from the window's size.
INSTANTIATE_TEST_SUITE_P(Edges, CellGuard,
                         ::testing::Values(CellCase{-1, false}, CellCase{0, true}, CellCase{255, true},
                                           CellCase{256, false}, CellCase{DPR_COUNTER_SEM, false}));

TEST(CardObject, EveryCellAccessFailsBeforeTheDpramIsMapped) {
  CardProbe card;
  EXPECT_THROW(card.ReadDpram(0), EReadIFACE);
  EXPECT_THROW(card.WriteDpram(0, 0), EWriteIFACE);
  EXPECT_THROW(card.ReadDpramWord(0), EReadIFACE);
  EXPECT_THROW(card.WriteDpramWord(0, 0), EWriteIFACE);
}

TEST(CardObject, WordsAreLowByteInTheLowerCell) {
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  w.Cell(0) = 0x2B;
  w.Cell(1) = 0x1A;
  EXPECT_EQ(card.ReadDpramWord(0), 0x1A2B);
  card.WriteDpramWord(2, 0x1234);
  EXPECT_EQ(w.Cell(2), 0x34);
  EXPECT_EQ(w.Cell(3), 0x12);
}

TEST(CardObject, WordAtCell255FailsOnItsHighCell) {
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  EXPECT_THROW(card.ReadDpramWord(255), EReadIFACE);
  // A word write that fails is not undone: the caller gets the exception with half the word
  // stored.
  EXPECT_THROW(card.WriteDpramWord(255, 0x1234), EWriteIFACE);
  EXPECT_EQ(w.Cell(255), 0x34);  // the low byte went first
}

TEST(CardObject, BridgeRegistersAreOneByteApart) {
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  w.regs[2] = 7;
  EXPECT_EQ(card.ReadBridgeReg(2), 7);
  card.WriteBridgeReg(255, 9);
  EXPECT_EQ(w.regs[255], 9);
}

// In interrupt mode PollAnswer leaves the answer semaphore at 0xFF, and the reader form of the
// re-arm is what sets it to 0. The other form must keep it, or an answer still waiting in the
// mailbox would be marked as taken.
TEST(CardObject, RearmInOpenLeavesTheAnswerMailboxAloneTheReaderFormFreesIt) {
  for (const bool readerForm : {false, true}) {
    CardProbe card;
    FakeWindows w;
    w.AttachTo(card);
    w.Cell(DPR_IRQ_ACK) = 0x77;
    w.Cell(DPR_ANS_SEM) = 0xFF;
    card.RearmInterrupt(readerForm);
    EXPECT_EQ(w.Cell(DPR_IRQ_ACK), 0);
    EXPECT_EQ(w.regs[0], 2);
    EXPECT_EQ(w.regs[2], 2);
    EXPECT_EQ(w.Cell(DPR_ANS_SEM), readerForm ? 0x00 : 0xFF) << "reader form " << readerForm;
  }
}

TEST(CardObject, RearmWithoutDpramFailsAtItsFirstStep) {
  CardProbe card;
  FakeWindows w;
  card.FRegs = w.regs.data();
  // The read exception shows that the first step is a DPRAM read; register 0 still at 0 shows that
  // the bridge was not re-armed after the failure.
  EXPECT_THROW(card.RearmInterrupt(true), EReadIFACE);
  EXPECT_EQ(w.regs[0], 0);
}

TEST(CardObject, InterruptSetsTheEventOnlyWhenRegister2ReadsZero) {
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  // 2 is the value a re-arm leaves in this register.
  w.regs[2] = 2;
  card.HandleInterrupt();
  EXPECT_FALSE(Signalled(*card.FIrqEvent));
  w.regs[2] = 0;
  card.HandleInterrupt();
  EXPECT_TRUE(Signalled(*card.FIrqEvent));
}

// One poll of the answer mailbox.
struct PollCase {
  const char* name;
  std::uint8_t semaphore;
  std::string cells;  // from cell 65 on
  bool irqMode;
  bool delivered;
  // Compared only when `delivered` is true; otherwise the caller's string must stay as it was.
  std::string line;
  std::uint8_t semaphoreAfter;
};

class Poll : public ::testing::TestWithParam<PollCase> {};

TEST_P(Poll, CopiesUpToTheCarriageReturnOr33Cells) {
  const PollCase c = GetParam();
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  card.FIrqMode = c.irqMode;
  w.Cell(DPR_ANS_SEM) = c.semaphore;
  for (std::size_t i = 0; i < c.cells.size(); ++i) w.Cell(DPR_ANS_TEXT + static_cast<int>(i)) = static_cast<std::uint8_t>(c.cells[i]);
  card.FAbortRequested = true;  // cleared by every poll
  std::string s = "untouched";
  EXPECT_EQ(card.PollAnswer(s), c.delivered);
  EXPECT_EQ(s, c.delivered ? c.line : "untouched");
  EXPECT_EQ(w.Cell(DPR_ANS_SEM), c.semaphoreAfter);
  EXPECT_FALSE(card.FAbortRequested);
}

// With 32 characters the carriage return is the 33rd cell and is still copied. With 33 it would be
// the 34th, so the line arrives without it.
const std::string k32(32, 'x');
const std::string k33(33, 'y');

// Only 0xFF counts as a full mailbox: 0x01 and 0xFE deliver nothing and are left in place.
INSTANTIATE_TEST_SUITE_P(
    Mailbox, Poll,
    ::testing::Values(PollCase{"OnlyCarriageReturn", 0xFF, "\r", false, true, "\r", 0},
                      PollCase{"ThirtyTwoAndCR", 0xFF, k32 + "\r", false, true, k32 + "\r", 0},
                      PollCase{"ThirtyThreeWithoutCR", 0xFF, k33 + "\r", false, true, k33, 0},
                      PollCase{"StopsAtFirstCR", 0xFF, "T0\rjunk\r", false, true, "T0\r", 0},
                      PollCase{"InterruptModeLeavesSemaphore", 0xFF, "V1.0\r", true, true, "V1.0\r", 0xFF},
                      PollCase{"SemaphoreZero", 0x00, "V1.0\r", false, false, "", 0x00},
                      PollCase{"SemaphoreOne", 0x01, "V1.0\r", false, false, "", 0x01},
                      PollCase{"SemaphoreFE", 0xFE, "V1.0\r", false, false, "", 0xFE}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

struct AnswerShape {
  const char* line;
  bool answer;
};

class AnswerLine : public ::testing::TestWithParam<AnswerShape> {};

TEST_P(AnswerLine, FourCharactersOfTheSetAndMore) { EXPECT_EQ(IsAnswerLine(GetParam().line), GetParam().answer); }

// The first four characters must be of the set, in upper case, and at least one more must follow:
// "@S-T" fails for its length alone, while the fifth character may be anything.
INSTANTIATE_TEST_SUITE_P(Shapes, AnswerLine,
                         ::testing::Values(AnswerShape{"@S-T\r", true}, AnswerShape{"CFJS\r", true},
                                           AnswerShape{"TTTTanything", true}, AnswerShape{"@S-\r", false},
                                           AnswerShape{"@S-T", false}, AnswerShape{"cFJS\r", false},
                                           AnswerShape{"1FJS\r", false}, AnswerShape{"FJ S\r", false},
                                           AnswerShape{"\r", false}, AnswerShape{"", false}));

// How far the mapping behind the DPRAM pointer reaches, on memory laid out
// by the system: cells beyond it are refused, never touched.
struct ReachCase {
  const char* name;
  int committedPages;  // of a 16-page reservation, from its start
  bool splitProtection;  // page 1 read-only: the committed memory is several regions
  std::int32_t cells;
};

class DpramReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(DpramReach, CellsBeyondTheMappingAreRefused) {
  const ReachCase c = GetParam();
  constexpr SIZE_T kPage = 4096;
  // The pages after the committed ones stay reserved, so an access beyond the mapping faults
  // instead of quietly reaching other memory.
  void* base = VirtualAlloc(nullptr, 16 * kPage, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(base, c.committedPages * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
  DWORD old = 0;
  // The system now reports page 0, page 1 and pages 2 to 3 as separate regions, and the reach must
  // be added up across them.
  if (c.splitProtection) {
    ASSERT_TRUE(VirtualProtect(static_cast<char*>(base) + kPage, kPage, PAGE_READONLY, &old));
  }
  auto* dpram = static_cast<volatile std::uint8_t*>(base);

  CardProbe card;
  card.SetDpramWindow(dpram);
  EXPECT_EQ(card.FDpramCells, c.cells);
  // Non-zero at the start, so that the zeros expected after a refusal must come from ReadCounters
  // itself.
  std::int32_t c1 = 9, c2 = 9, c3 = 9;
  if (c.cells > DPR_COUNTER_LAST) {
    dpram[DPR_COUNTER_SEM * 4] = 0xFF;
    dpram[DPR_COUNTERS * 4] = 0x56;
    card.ReadCounters(c1, c2, c3);
    EXPECT_EQ(c1, 0x56);
    EXPECT_EQ(dpram[DPR_COUNTER_SEM * 4], 0);
  } else {
    try {
      card.ReadCounters(c1, c2, c3);
      ADD_FAILURE() << "counters read beyond the window";
    } catch (const EReadIFACE& e) {
      EXPECT_EQ(e.Message(), "PCI read error!!");
    }
    EXPECT_EQ(c1 + c2 + c3, 0);
    EXPECT_EQ(card.ReadDpram(DPR_LAST_CELL), 0);  // the mailboxes' cells are all inside
  }
  // The card outlives the memory, so it is detached before the pages are released.
  card.SetDpramWindow(nullptr);
  VirtualFree(base, 0, MEM_RELEASE);
}

// A page of 4096 bytes holds 1024 cells at a stride of 4, so three pages give 3072, too few for
// the counters. Four pages would hold 4096, but the count goes no further than DPR_COUNTER_LAST.
INSTANTIATE_TEST_SUITE_P(Windows, DpramReach,
                         ::testing::Values(ReachCase{"OnePage", 1, false, 1024},
                                           ReachCase{"ThreePagesOfFour", 3, false, 3072},
                                           ReachCase{"FourPages", 4, false, DPR_COUNTER_LAST + 1},
                                           ReachCase{"FourPagesInThreeRegions", 4, true, DPR_COUNTER_LAST + 1}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

}  // namespace

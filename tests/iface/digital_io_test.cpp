// Digital I/O, the data block and the counters on DPRAM windows of plain
// memory, and every operation before the card is open.
#include <gtest/gtest.h>

#include <string>

#include "CardProbe.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

// Common ground for the tests on an open card: fake windows stand in for its memory and a log
// collects what it traces. A test puts bytes into cells, calls one operation, then checks the
// cells, the log and often FTimeout, which several operations change as a side effect.
class DigitalIO : public ::testing::Test {
protected:
  DigitalIO() {
    w.AttachTo(card);
    trace.Attach(card);
  }
  // Low byte first: SetWord(13, 0xA1B2) leaves 0xB2 in cell 13 and 0xA1 in cell 14.
  void SetWord(int cell, std::uint16_t v) {
    w.Cell(cell) = static_cast<std::uint8_t>(v & 0xFF);
    w.Cell(cell + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  // The shift binds tighter than the OR, and the bytes are promoted to int first, so the high byte
  // survives the shift by 8.
  std::uint16_t Word(int cell) { return static_cast<std::uint16_t>(w.Cell(cell) | w.Cell(cell + 1) << 8); }
  CardProbe card;
  FakeWindows w;
  TraceLog trace;
};

// One row of the table: the word before, the call's two arguments, and the word and trace text
// expected afterwards.
struct BitCase {
  std::uint16_t before;
  std::int32_t bit;
  std::uint8_t value;
  std::uint16_t after;
  const char* traced;
};

class SetBit : public DigitalIO, public ::testing::WithParamInterface<BitCase> {};

TEST_P(SetBit, ChangesOneBitIn16BitsAndTracesTheWord) {
  const BitCase c = GetParam();
  SetWord(DPR_DIGOUT, c.before);
  card.SetDigitalOutput(c.bit, c.value);
  EXPECT_EQ(Word(DPR_DIGOUT), c.after);
  ASSERT_EQ(trace.entries.size(), 1u);
  EXPECT_EQ(trace.entries[0].direction, 1);
  EXPECT_EQ(trace.entries[0].text, c.traced);
}

// The value is shifted as it is, not reduced to 0 or 1: 3 at bit 0 sets two bits, and 0xFF at bit
// 12 gives 0xFF000, cut to 0xF000. Bit numbers wrap at 32, so 35 and -29 both mean bit 3, while 16
// and 20 fall outside the word and leave it unchanged, though it is still traced.
INSTANTIATE_TEST_SUITE_P(Table, SetBit,
                         ::testing::Values(BitCase{0x0000, 3, 1, 0x0008, "DPRAM digout 8"},
                                           BitCase{0xFFFF, 3, 0, 0xFFF7, "DPRAM digout FFF7"},
                                           BitCase{0x0000, 0, 3, 0x0003, "DPRAM digout 3"},
                                           BitCase{0x0000, 15, 1, 0x8000, "DPRAM digout 8000"},
                                           BitCase{0x0000, 12, 0xFF, 0xF000, "DPRAM digout F000"},
                                           BitCase{0x1234, 20, 1, 0x1234, "DPRAM digout 1234"},
                                           BitCase{0x1234, 16, 0, 0x1234, "DPRAM digout 1234"},
                                           BitCase{0x0000, 35, 1, 0x0008, "DPRAM digout 8"},
                                           BitCase{0x0000, -29, 1, 0x0008, "DPRAM digout 8"}));

// The first word is laid down cell by cell, so the byte order is checked without relying on
// SetWord. Direction 0 marks data read from the card, 1 data written to it.
TEST_F(DigitalIO, InputsAreReadAsOneWordAndTracedInUpperCaseHex) {
  w.Cell(0) = 0x2B;
  w.Cell(1) = 0x1A;
  EXPECT_EQ(card.ReadDigitalInputs(), 0x1A2B);
  SetWord(DPR_DIGIN, 0);
  EXPECT_EQ(card.ReadDigitalInputs(), 0);
  ASSERT_EQ(trace.entries.size(), 2u);
  EXPECT_EQ(trace.entries[0].text, "DPRAM digin 1A2B");
  EXPECT_EQ(trace.entries[0].direction, 0);
  EXPECT_EQ(trace.entries[1].text, "DPRAM digin 0");
}

TEST_F(DigitalIO, OutputsAreWrittenAsOneWordAndTraced) {
  // A leftover in the high byte: it must become 0, which shows that both bytes are written even
  // when the value fits in one.
  w.Cell(3) = 0x55;
  card.WriteDigitalOutputs(0x00FF);
  EXPECT_EQ(w.Cell(2), 0xFF);
  EXPECT_EQ(w.Cell(3), 0x00);
  ASSERT_EQ(trace.entries.size(), 1u);
  EXPECT_EQ(trace.entries[0].text, "DPRAM digout FF");
  EXPECT_EQ(trace.entries[0].direction, 1);
}

// The semaphore says ready, so a call that got past the range check would zero it and set FTimeout
// to 500. Comparing the whole window and the 77 shows that neither happens.
TEST_F(DigitalIO, ChannelOutOfRangeTouchesNothing) {
  card.FTimeout = 77;
  w.Cell(DPR_DATA_SEM) = 0xFF;
  const std::vector<std::uint8_t> before = w.dpram;
  EXPECT_EQ(card.ReadChannel(4), 0);
  EXPECT_EQ(card.ReadChannel(-1), 0);
  EXPECT_EQ(w.dpram, before);
  EXPECT_EQ(card.FTimeout, 77);
  CardProbe closed;
  EXPECT_EQ(closed.ReadChannel(4), 0);  // not even a failing access
}

// 0xFF in the semaphore means the block is ready; the read hands it back as 0, so it has to be set
// again for the next channel. The values run from 0x1122 to 0x4422, two cells apart.
TEST_F(DigitalIO, ChannelsAreReadAtOnceWhenTheBlockIsReady) {
  for (int channel = 0; channel < 4; ++channel) {
    SetWord(DPR_CHANNELS + 2 * channel, static_cast<std::uint16_t>(0x1100 * (channel + 1) + 0x22));
  }
  for (int channel = 0; channel < 4; ++channel) {
    card.FTimeout = 5;
    w.Cell(DPR_DATA_SEM) = 0xFF;
    EXPECT_EQ(card.ReadChannel(channel), 0x1100 * (channel + 1) + 0x22);
    EXPECT_EQ(w.Cell(DPR_DATA_SEM), 0);
    EXPECT_EQ(card.FTimeout, 500);
  }
  EXPECT_TRUE(trace.entries.empty());
}

// A semaphore of 0x01 does not count as ready. The caller's 20 ms are replaced by 500 before the
// wait, hence the lower bound on the elapsed time.
TEST_F(DigitalIO, DataBlockWaitTimesOutAndLeavesTheSemaphoreAlone) {
  w.Cell(DPR_DATA_SEM) = 0x01;
  card.FTimeout = 20;
  for (int op = 0; op < 2; ++op) {
    const std::uint32_t start = plat::TickCount();
    try {
      if (op == 0) {
        card.ReadChannel(0);
      } else {
        std::uint16_t a = 1, b = 2, c = 3;
        card.ReadStatusWords(a, b, c);
      }
      ADD_FAILURE() << "no time-out";
    } catch (const EReadIFACE& e) {
      EXPECT_EQ(e.Message(), "DPRAM Read Timeout !!");
    }
    EXPECT_GE(plat::TickCount() - start, 500u);
    EXPECT_EQ(w.Cell(DPR_DATA_SEM), 0x01);
    EXPECT_EQ(card.FTimeout, 500);
  }
}

TEST_F(DigitalIO, StatusWordsComeFromCells13To18) {
  SetWord(13, 0xA1B2);
  SetWord(15, 0x0003);
  SetWord(17, 0xFFFF);
  w.Cell(DPR_DATA_SEM) = 0xFF;
  std::uint16_t s1 = 0, s2 = 0, s3 = 0;
  card.ReadStatusWords(s1, s2, s3);
  EXPECT_EQ(s1, 0xA1B2);
  EXPECT_EQ(s2, 0x0003);
  EXPECT_EQ(s3, 0xFFFF);
  EXPECT_EQ(w.Cell(DPR_DATA_SEM), 0);
}

// Three bytes per counter, lowest first: 01 02 03 reads as 0x030201. FF FF FF must stay 0xFFFFFF;
// sign extension would turn it into -1.
TEST_F(DigitalIO, CountersAreThree24BitValuesAndTheirSemaphoreIsHandedBack) {
  const std::uint8_t block[9] = {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x00};
  for (int i = 0; i < 9; ++i) w.Cell(DPR_COUNTERS + i) = block[i];
  w.Cell(DPR_COUNTER_SEM) = 0xFF;
  std::int32_t c1 = -1, c2 = -1, c3 = -1;
  card.ReadCounters(c1, c2, c3);
  EXPECT_EQ(c1, 0x030201);
  EXPECT_EQ(c2, 0xFFFFFF);
  EXPECT_EQ(c3, 0x008000);
  EXPECT_EQ(w.Cell(DPR_COUNTER_SEM), 0);
  EXPECT_EQ(card.FTimeout, 500);
}

// Unlike the data block, the counter semaphore is zeroed even after a time-out. The 0x44 would
// show up in c1 if the cells were read all the same.
TEST_F(DigitalIO, CounterTimeOutStillHandsTheSemaphoreBack) {
  w.Cell(DPR_COUNTER_SEM) = 0x01;
  w.Cell(DPR_COUNTERS) = 0x44;
  std::int32_t c1 = -1, c2 = -1, c3 = -1;
  try {
    card.ReadCounters(c1, c2, c3);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "DPRAM Read Timeout !!");
  }
  EXPECT_EQ(w.Cell(DPR_COUNTER_SEM), 0);
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(c3, 0);
}

TEST(DigitalIOClosed, EveryOperationFailsOnItsFirstAccessAndTracesNothing) {
  CardProbe card;
  TraceLog trace;
  trace.Attach(card);
  // Turns the outcome into text that also names the exception type. The last return builds a
  // std::string because all returns of the lambda must have the same type.
  auto message = [](auto&& op) {
    try {
      op();
    } catch (const EReadIFACE& e) {
      return "read: " + e.Message();
    } catch (const EWriteIFACE& e) {
      return "write: " + e.Message();
    }
    return std::string("no exception");
  };
  std::int32_t c1 = 5, c2 = 5, c3 = 5;
  std::uint16_t s1 = 0, s2 = 0, s3 = 0;
  EXPECT_EQ(message([&] { card.ReadChannel(0); }), "read: PCI read error!!");
  EXPECT_EQ(message([&] { card.ReadDigitalInputs(); }), "read: PCI read error!!");
  EXPECT_EQ(message([&] { card.WriteDigitalOutputs(1); }), "write: PCI write error!!");
  // The first failure reaches the caller, not the failing hand-back.
  EXPECT_EQ(message([&] { card.ReadCounters(c1, c2, c3); }), "read: PCI read error!!");
  EXPECT_EQ(message([&] { card.ReadStatusWords(s1, s2, s3); }), "read: PCI read error!!");
  // Setting one bit first reads the current word, so it fails as a read although it is an output
  // operation.
  EXPECT_EQ(message([&] { card.SetDigitalOutput(1, 1); }), "read: PCI read error!!");
  // ReadCounters zeroes its results before the access that fails, so the initial fives are gone.
  EXPECT_EQ(c1 + c2 + c3, 0);
  EXPECT_TRUE(trace.entries.empty());
}

}  // namespace

// Exact host access orders of the reader thread, with the card played by the
// test through its view of the cells: what a poll reads, when the mailbox is
// released, the re-arm in interrupt mode, how many polls a read that times
// out costs, and that nothing is touched while no read call is in progress.
// Only the reader thread touches the windows here (the firmware is halted,
// so no interrupt comes).
#include <string>
#include <vector>

#include "TracedCard.h"

using namespace dpram;
using namespace traced;

namespace {

// The polls of the answer mailbox after it was released (until the read
// call has ended and the reader gone idle).
const std::string kIdlePoll = R(DPR_ANS_SEM, 0);

// The reads of a line's copy: the semaphore, then cell by cell from 65.
std::vector<std::string> CopyOf(const std::string& line) {
  std::vector<std::string> reads = {R(DPR_ANS_SEM, 0xFF)};
  for (std::size_t i = 0; i < line.size(); ++i)
    reads.push_back(R(DPR_ANS_TEXT + static_cast<int>(i), static_cast<unsigned char>(line[i])));
  return reads;
}

class ReaderAccess : public TracedCard, public ::testing::WithParamInterface<Mode> {
protected:
  void SetUp() override {
    TracedCard::SetUp();
    if (HasFatalFailure()) return;
    OpenCard(GetParam());
  }
};

TEST_P(ReaderAccess, NothingIsTouchedWhileNoReadIsInProgress) {
  PlaceLine("waiting\r");
  EXPECT_FALSE(Eventually([] { return DrvXSim_AccessCount(kCard) > 0; }, 150)) << Texts(Record(kCard)).front();
}

TEST_P(ReaderAccess, SemaphoreOtherThan0xFFIsReadAndNothingElse) {
  for (const int value : {0x00, 0x01, 0xFE}) {
    PlaceLine("V1\r", value);
    AwaitReaderIdle();  // the last pass of the previous read may still come
    EXPECT_THROW(ReadLine(100), EReadIFACE);
    const std::vector<std::string> texts = Texts(Record(kCard));
    EXPECT_FALSE(texts.empty());
    EXPECT_EQ(TrimPolls(texts, R(DPR_ANS_SEM, value)), std::vector<std::string>{}) << value;
  }
}

TEST_P(ReaderAccess, ReadThatTimesOutPollsAboutOnceAnIntervalAndNoMore) {
  // The short pauses after the read's demand add the few polls of one ramp
  // (1, 2, 4 and 8 ms) to one a poll interval; nothing but polls is read.
  constexpr int kTimeoutMs = 500;
  EXPECT_THROW(ReadLine(kTimeoutMs), EReadIFACE);
  const std::vector<std::string> texts = Texts(Record(kCard));
  EXPECT_EQ(TrimPolls(texts, kIdlePoll), std::vector<std::string>{});
  EXPECT_LE(texts.size(), static_cast<std::size_t>(kTimeoutMs / card->FPollInterval + 8));
  EXPECT_GE(texts.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReaderAccess, ::testing::Values(Mode::Polling, Mode::Interrupt), ModeName);

// Polling mode: the copy up to the carriage return or 33 cells, then the
// release of the mailbox.
class PollingLine : public OpenTracedCard<Mode::Polling>, public ::testing::WithParamInterface<std::string> {};

TEST_P(PollingLine, IsCopiedThenReleased) {
  const std::string line = GetParam();
  PlaceLine(line + "tail");  // cells past the line's end are never read
  EXPECT_EQ(ReadLine(5000), line);
  std::vector<std::string> expected = CopyOf(line);
  expected.push_back(W(DPR_ANS_SEM, 0));
  EXPECT_EQ(TrimPolls(Texts(Record(kCard)), kIdlePoll), expected);
}

std::string LineName(const ::testing::TestParamInfo<std::string>& info) {
  const bool ended = !info.param.empty() && info.param.back() == '\r';
  return "Cells" + std::to_string(info.param.size()) + (ended ? "Ended" : "Unended");
}

INSTANTIATE_TEST_SUITE_P(Lines, PollingLine,
                         ::testing::Values(std::string("\r"), std::string("V1.00\r"), std::string(32, 'L') + "\r",
                                           std::string(33, 'U')),
                         LineName);

// Interrupt mode: after the copy, bridge register 2 tells whether the
// interrupt is to be served; only then the re-arm, which frees the mailbox.
using InterruptLine = OpenTracedCard<Mode::Interrupt>;

TEST_F(InterruptLine, PendingInterruptIsReArmedInOrderAndFreesTheMailbox) {
  DrvXSim_WriteCell(kCard, DPR_IRQ_ACK, 1);
  DrvXSim_RegsWindow(kCard)[BRIDGE_REG_IRQ_CONTROL] = 0x11;
  DrvXSim_RegsWindow(kCard)[BRIDGE_REG_IRQ_STATUS] = 0;  // pending
  DrvXSim_ClearAccesses(kCard);
  const std::string line = "X1\r";
  PlaceLine(line);
  EXPECT_EQ(ReadLine(5000), line);
  std::vector<std::string> expected = CopyOf(line);
  for (const std::string& step : {RegR(BRIDGE_REG_IRQ_STATUS, 0), R(DPR_IRQ_ACK, 1), W(DPR_IRQ_ACK, 0),
                                  RegW(BRIDGE_REG_IRQ_CONTROL, 2), RegW(BRIDGE_REG_IRQ_STATUS, 2), W(DPR_ANS_SEM, 0)})
    expected.push_back(step);
  // The tracer records an access just after it was made: the release may be
  // seen in the cell a moment before it is in the record.
  EXPECT_TRUE(Eventually([&] {
    return DrvXSim_ReadCell(kCard, DPR_ANS_SEM) == 0 && TrimPolls(Texts(Record(kCard)), kIdlePoll) == expected;
  }));
  EXPECT_EQ(TrimPolls(Texts(Record(kCard)), kIdlePoll), expected);
}

TEST_F(InterruptLine, NoInterruptToServeWritesNothing) {
  DrvXSim_RegsWindow(kCard)[BRIDGE_REG_IRQ_STATUS] = 2;  // nothing pending
  const std::string line = "X2\r";
  PlaceLine(line);
  EXPECT_EQ(ReadLine(5000), line);
  // The line is held: each later pass of the read only asks register 2.
  std::vector<std::string> texts = TrimPolls(Texts(Record(kCard)), RegR(BRIDGE_REG_IRQ_STATUS, 2));
  EXPECT_EQ(texts, CopyOf(line));
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_ANS_SEM), 0xFF);
}

}  // namespace

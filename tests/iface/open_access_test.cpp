// Open's host accesses from the interrupt-support cell to the first command,
// traced from before the device exists: in polling mode, in interrupt mode
// (the re-arm without a look at bridge register 2 and without cell 64), and
// when the card offers interrupts that the toolkit cannot enable.
#include <string>
#include <vector>

#include "TracedCard.h"

using namespace dpram;
using namespace traced;

namespace {

struct OpenCase {
  const char* name;
  bool irqOffered;
  bool isrFails;
  std::vector<std::string> start;  // the accesses before cell 64 is freed
};

std::string OpenCaseName(const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; }

class OpenAccess : public TracedCard, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenAccess, TouchesTheseCellsUpToTheFirstCommand) {
  const OpenCase& c = GetParam();
  UseCard(kCard);
  DrvXSim_SetIrqOffered(kCard, c.irqOffered ? 1 : 0);
  DrvXSim_SetIsrEnableFails(kCard, c.isrFails ? 1 : 0);
  ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
  card = std::make_unique<CardProbe>();
  ASSERT_NO_THROW(card->Open(0, kCard));

  std::vector<std::string> expected = c.start;
  expected.push_back(W(DPR_ANS_SEM, 0));  // with the reader thread started
  const std::string command = "!intcom 1\r";
  expected.push_back(R(DPR_CMD_SEM, 0xFF));
  for (std::size_t i = 0; i < command.size(); ++i)
    expected.push_back(W(DPR_CMD_TEXT + static_cast<int>(i), static_cast<unsigned char>(command[i])));
  expected.push_back(W(DPR_CMD_TEXT + static_cast<int>(command.size()), 0));
  expected.push_back(W(DPR_CMD_SEM, 0));
  expected.push_back(W(DPR_DOORBELL, 0xFF));

  const std::vector<Access> record = Record(kCard);
  ASSERT_GE(record.size(), expected.size());
  const std::vector<Access> first(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(Texts(first), expected);
  for (const Access& a : first) EXPECT_EQ(a.thread, GetCurrentThreadId()) << a.text;
  EXPECT_EQ(card->FIrqMode, c.irqOffered && !c.isrFails);
}

const OpenCase kOpenCases[] = {
    {"Polling", false, false, {R(DPR_IRQ_SUPPORT, 0)}},
    {"Interrupt", true, false,
     {R(DPR_IRQ_SUPPORT, 0xFF), R(DPR_IRQ_ACK, 0), W(DPR_IRQ_ACK, 0), RegW(BRIDGE_REG_IRQ_CONTROL, 2),
      RegW(BRIDGE_REG_IRQ_STATUS, 2)}},
    {"InterruptNotEnabled", true, true, {R(DPR_IRQ_SUPPORT, 0xFF)}},
};
INSTANTIATE_TEST_SUITE_P(Modes, OpenAccess, ::testing::ValuesIn(kOpenCases), OpenCaseName);

}  // namespace

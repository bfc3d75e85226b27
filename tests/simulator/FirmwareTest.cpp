// The emulated firmware's mailbox protocol, driven from the host's side:
// the test writes and reads the cells itself through the mapped window.
#include "SimTestSupport.h"

using simtest::ConnectedCard;
using simtest::WaitUntil;

namespace {

// An answer line has four marks from the set and at least one more character: "@@@@ hello\r"
// passes, "V1.00 ..." fails at its first character. The length check also keeps line[i] inside the
// string.
bool IsAnswerLine(const std::string& line) {
  if (line.size() <= 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (std::string("-@CFJST").find(line[i]) == std::string::npos) return false;
  }
  return true;
}

// Reads from index 0 until the simulator has no further entry, so the result keeps the order in
// which things happened.
std::vector<DrvXSimTraffic> Traffic() {
  std::vector<DrvXSimTraffic> entries;
  DrvXSimTraffic e;
  for (int i = 0; DrvXSim_GetTraffic(0, i, &e) != 0; ++i) entries.push_back(e);
  return entries;
}

// Takes the length from the entry, not from a closing zero, as lines may hold any byte.
std::string Text(const DrvXSimTraffic& e) { return std::string(reinterpret_cast<const char*>(e.text), e.length); }

class Firmware : public ConnectedCard {};

TEST_F(Firmware, VersionQueryTakesMailboxAndAnswersWithVersionLine) {
  HostWriteCommand("?ver\r");
  // HostWriteCommand set cell 32 to 0; the card sets it back to 0xFF when it takes the command.
  ASSERT_TRUE(WaitUntil([&] { return HostCell(32) == 0xFF; }));
  EXPECT_EQ(HostCell(255), 0);  // doorbell taken
  const std::string line = HostReadLine();
  EXPECT_EQ(line, "V1.00 Vorna-PCI simulator\r");
  EXPECT_FALSE(IsAnswerLine(line));
}

TEST_F(Firmware, IntcomIsTakenWithoutReply) {
  HostWriteCommand("!intcom 1\r");
  // HostWriteCommand waits for cell 32 to be free, so this command is written only after the card
  // has taken the first.
  HostWriteCommand("?state\r");
  EXPECT_EQ(HostReadLine(), "@@@@ IRQ 0 INTCOM 1\r");  // the first line is the answer to ?state
}

struct CommandCase {
  const char* command;
  const char* reply;
};

class FirmwareCommand : public Firmware, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(FirmwareCommand, RepliesWithAnswerShapedLine) {
  HostWriteCommand(GetParam().command);
  const std::string line = HostReadLine();
  EXPECT_EQ(line, GetParam().reply);
  EXPECT_TRUE(IsAnswerLine(line)) << line;
  // The line mailbox has 33 text cells, 65 to 97. The longest reply here is the echo of 23
  // letters: 5 + 23 + 1 = 29 characters.
  EXPECT_LE(line.size(), 33u);
}

INSTANTIATE_TEST_SUITE_P(Commands, FirmwareCommand,
                         ::testing::Values(CommandCase{"?echo hello\r", "@@@@ hello\r"},
                                           CommandCase{"?echo abcdefghijklmnopqrstuvw\r", "@@@@ abcdefghijklmnopqrstuvw\r"},
                                           CommandCase{"?chan 2\r", "@@@@ CH2 3333\r"},
                                           CommandCase{"?chan 4\r", "---- bad channel\r"},
                                           CommandCase{"!intcom 7\r", "---- bad argument\r"},
                                           CommandCase{"?bogus\r", "---- unknown command\r"},
                                           CommandCase{"\r", "---- empty command\r"},
                                           CommandCase{"!send x\r", "---- bad count\r"}));

TEST_F(Firmware, SendPostsAnswerThenLinesOneAtATime) {
  HostWriteCommand("!send 2\r");
  // Each HostReadLine frees cell 64 after copying the line, and that lets the card post the next
  // one.
  EXPECT_EQ(HostReadLine(), "@@@@ SEND 2\r");
  EXPECT_EQ(HostReadLine(), "MSG 1 OF 2\r");
  EXPECT_EQ(HostReadLine(), "MSG 2 OF 2\r");
}

TEST_F(Firmware, NextLineWaitsUntilHostFreesMailbox) {
  HostWriteCommand("!send 1\r");
  ASSERT_TRUE(WaitUntil([&] { return HostCell(64) == 0xFF; }));
  // A full mailbox alone does not show that the second line is already queued, so the test waits
  // for that as well before it checks that the line stays there.
  ASSERT_TRUE(WaitUntil([&] { return DrvXSim_PendingLines(0) == 1; }));
  Sleep(20);  // the card keeps its second line while the mailbox is taken
  EXPECT_EQ(DrvXSim_PendingLines(0), 1);
  EXPECT_EQ(HostReadLine(), "@@@@ SEND 1\r");
  EXPECT_EQ(HostReadLine(), "MSG 1 OF 1\r");
}

TEST_F(Firmware, UnsolicitedLinesAreRawBytes) {
  // The 29 bytes not listed are zero, so the comparison below has to give the length 33; a plain C
  // string would end at the fifth byte.
  const unsigned char noEnd[33] = {0x80, 0xFF, 'a', 0x7F};
  ASSERT_EQ(DrvXSim_PostLine(0, noEnd, 33), 1);
  // One byte more than the mailbox has text cells is refused, and nothing of it reaches the host.
  EXPECT_EQ(DrvXSim_PostLine(0, noEnd, 34), 0);
  const std::string line = HostReadLine();  // no carriage return: all 33 cells
  EXPECT_EQ(line, std::string(reinterpret_cast<const char*>(noEnd), 33));
}

TEST_F(Firmware, WrongVersionLineIsSent) {
  DrvXSim_SetVersionLine(0, "X9.9 broken");
  HostWriteCommand("?ver\r");
  // The text was set without a carriage return; the card adds it.
  EXPECT_EQ(HostReadLine(), "X9.9 broken\r");
}

TEST_F(Firmware, SilentCardTakesCommandsAndNeverReplies) {
  DrvXSim_SetSilent(0, 1);
  HostWriteCommand("?ver\r");
  HostWriteCommand("?ver\r");  // the first was taken: the mailbox is free again
  // Two entries are the two commands taken. A posted line would be recorded too.
  ASSERT_TRUE(WaitUntil([&] { return DrvXSim_TrafficCount(0) == 2; }));
  EXPECT_EQ(HostReadLine(50), "");
}

TEST_F(Firmware, StuckMailboxIsNeverFreed) {
  DrvXSim_SetCommandMailboxStuck(0, 1);
  HostWriteCommand("?ver\r");
  // The card leaves cell 32 at 0, so a host sees a mailbox that never becomes free. The command
  // stays in it and is taken once the card is no longer stuck.
  EXPECT_FALSE(WaitUntil([&] { return HostCell(32) == 0xFF; }, 50));
  DrvXSim_SetCommandMailboxStuck(0, 0);
  EXPECT_TRUE(WaitUntil([&] { return HostCell(32) == 0xFF; }));
}

TEST_F(Firmware, HaltedFirmwareLeavesScriptedCellsAlone) {
  DrvXSim_SetFirmwareHalted(0, 1);
  HostWriteCommand("?ver\r");
  SetHostCell(4, 0);
  // Cell 32 at 0xFF would mean that the command was taken, and a nonzero cell 4 that something
  // wrote over the test's 0. Neither may happen within 50 ms.
  EXPECT_FALSE(WaitUntil([&] { return HostCell(32) == 0xFF || HostCell(4) != 0; }, 50));
  EXPECT_EQ(DrvXSim_TrafficCount(0), 0);
  DrvXSim_SetFirmwareHalted(0, 0);
  // The command written during the halt was kept in the mailbox and is answered now.
  EXPECT_EQ(HostReadLine(), "V1.00 Vorna-PCI simulator\r");
}

TEST_F(Firmware, TrafficRecordTimesCommandAndReply) {
  // The delay is given in milliseconds but the record counts microseconds, hence the 30000 below.
  DrvXSim_SetReplyDelay(0, 30);
  const long long before = DrvXSim_NowMicros();
  HostWriteCommand("?echo t\r");
  ASSERT_EQ(HostReadLine(), "@@@@ t\r");
  const std::vector<DrvXSimTraffic> t = Traffic();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].kind, DRVXSIM_TRAFFIC_COMMAND_TAKEN);
  EXPECT_EQ(Text(t[0]), "?echo t\r");
  EXPECT_EQ(t[1].kind, DRVXSIM_TRAFFIC_LINE_POSTED);
  EXPECT_EQ(Text(t[1]), "@@@@ t\r");
  EXPECT_GE(t[0].timeMicros, before);
  EXPECT_GE(t[1].timeMicros - t[0].timeMicros, 30000);  // the slow card's delay
  DrvXSim_ClearTraffic(0);
  EXPECT_EQ(DrvXSim_TrafficCount(0), 0);
}

}  // namespace

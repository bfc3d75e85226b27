// Exact host access orders of the caller's operations on an open card: the
// word accesses, the command mailbox of WriteLine, the digital I/O words and
// the data block. Each case lists every cell the operation touches, in
// order, with the values; nothing else may be touched.
#include <functional>
#include <string>
#include <vector>

#include "TracedCard.h"

using namespace dpram;
using namespace traced;

namespace {

// Checks which DPRAM cells a caller's operation touches, in which order and with which values. For
// a table row the test sets cells from the card's side, clears the access record, runs one
// operation and compares the record, as text, with the expected list. CommandMailbox does the same
// but builds its list from the command text. The fixture has halted the firmware and waited for
// the reader thread to go idle, since their accesses would otherwise mix with the operation's own.
struct Case {
  const char* name;
  std::vector<std::pair<int, int>> cells;  // set on the card's side first
  std::function<void(CardProbe&)> operation;
  std::vector<std::string> expected;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class CallerAccess : public OpenTracedCard<Mode::Polling>, public ::testing::WithParamInterface<Case> {};

TEST_P(CallerAccess, TouchesExactlyTheseCellsInThisOrder) {
  for (const auto& [cell, value] : GetParam().cells) DrvXSim_WriteCell(kCard, cell, value);
  DrvXSim_ClearAccesses(kCard);
  GetParam().operation(*card);
  const std::vector<Access> record = Record(kCard);
  EXPECT_EQ(Texts(record), GetParam().expected);
  // Equal texts alone could hide an access made by the reader thread, so the thread id is compared
  // too.
  for (const Access& a : record) EXPECT_EQ(a.thread, GetCurrentThreadId()) << a.text;
}

// E cannot be deduced, so the caller names it. EXPECT_THROW swallows the exception, and the test
// goes on to compare the accesses made before the throw.
template <class E>
std::function<void(CardProbe&)> Raises(std::function<void(CardProbe&)> operation) {
  return [operation](CardProbe& c) { EXPECT_THROW(operation(c), E); };
}

// A word read takes the high cell first, so at 255 it fails on cell 256 with nothing read. A write
// starts with the low cell, so 0xCD of 0xABCD is already in cell 255 when cell 256 is refused.
const Case kWordCases[] = {
    {"ReadWordHighCellFirst", {{0, 0x2B}, {1, 0x1A}},
     [](CardProbe& c) { EXPECT_EQ(c.ReadDpramWord(0), 0x1A2B); }, {R(1, 0x1A), R(0, 0x2B)}},
    {"WriteWordLowCellFirst", {}, [](CardProbe& c) { c.WriteDpramWord(2, 0x1234); }, {W(2, 0x34), W(3, 0x12)}},
    {"ReadWordAt255ReadsNothing", {}, Raises<EReadIFACE>([](CardProbe& c) { c.ReadDpramWord(255); }), {}},
    {"WriteWordAt255WritesTheLowCellThenRaises", {},
     Raises<EWriteIFACE>([](CardProbe& c) { c.WriteDpramWord(255, 0xABCD); }), {W(255, 0xCD)}},
    {"ByteOutOfRangeTouchesNothing", {}, Raises<EWriteIFACE>([](CardProbe& c) { c.WriteDpram(256, 1); }), {}},
};
INSTANTIATE_TEST_SUITE_P(Words, CallerAccess, ::testing::ValuesIn(kWordCases), CaseName);

// SetDigitalOutput(3, 1) reads 0x8001, sets bit 3 and writes 0x8009 back as 0x09, then 0x80.
// Channel n has its low byte in cell 5 + 2n, so channel 2 uses cells 9 and 10. Cell 4 is read
// before the block and set to 0 after it.
const Case kDigitalCases[] = {
    {"ReadDigitalInputs", {{0, 0x2B}, {1, 0x1A}},
     [](CardProbe& c) { EXPECT_EQ(c.ReadDigitalInputs(), 0x1A2B); }, {R(1, 0x1A), R(0, 0x2B)}},
    {"WriteDigitalOutputs", {}, [](CardProbe& c) { c.WriteDigitalOutputs(0x00FF); }, {W(2, 0xFF), W(3, 0x00)}},
    {"SetDigitalOutputReadsThenWritesTheWord", {{2, 0x01}, {3, 0x80}},
     [](CardProbe& c) { c.SetDigitalOutput(3, 1); }, {R(3, 0x80), R(2, 0x01), W(2, 0x09), W(3, 0x80)}},
    {"ReadChannel2", {{4, 0xFF}, {9, 0x33}, {10, 0x44}},
     [](CardProbe& c) { EXPECT_EQ(c.ReadChannel(2), 0x4433); }, {R(4, 0xFF), R(10, 0x44), R(9, 0x33), W(4, 0)}},
    {"ReadChannel0", {{4, 0xFF}, {5, 0x11}, {6, 0x22}},
     [](CardProbe& c) { EXPECT_EQ(c.ReadChannel(0), 0x2211); }, {R(4, 0xFF), R(6, 0x22), R(5, 0x11), W(4, 0)}},
    {"ReadChannelOutOfRangeTouchesNothing", {{4, 0xFF}},
     [](CardProbe& c) { EXPECT_EQ(c.ReadChannel(4) + c.ReadChannel(-1), 0); }, {}},
    {"ReadStatusWords", {{4, 0xFF}, {13, 1}, {14, 2}, {15, 3}, {16, 4}, {17, 5}, {18, 6}},
     [](CardProbe& c) {
       std::uint16_t s1 = 0, s2 = 0, s3 = 0;
       c.ReadStatusWords(s1, s2, s3);
       EXPECT_EQ(s1, 0x0201);
       EXPECT_EQ(s3, 0x0605);
     },
     {R(4, 0xFF), R(14, 2), R(13, 1), R(16, 4), R(15, 3), R(18, 6), R(17, 5), W(4, 0)}},
};
INSTANTIATE_TEST_SUITE_P(DigitalIo, CallerAccess, ::testing::ValuesIn(kDigitalCases), CaseName);

using OpenPollingCard = OpenTracedCard<Mode::Polling>;

// The data-block wait only polls its semaphore: no other cell, no write.
TEST_F(OpenPollingCard, DataBlockWaitPollsOnlyTheSemaphoreUntilItsTimeLimit) {
  DrvXSim_WriteCell(kCard, DPR_DATA_SEM, 0);
  DrvXSim_ClearAccesses(kCard);
  EXPECT_THROW(card->ReadChannel(1), EReadIFACE);
  const std::vector<std::string> texts = Texts(Record(kCard));
  EXPECT_GT(texts.size(), 1u);
  // The number of polls depends on timing, so they are trimmed; an access of another kind would
  // stay and fail the comparison.
  EXPECT_EQ(TrimPolls(texts, R(DPR_DATA_SEM, 0)), std::vector<std::string>{});
}

// WriteLine: the semaphore read, the text, its 0 byte, the semaphore and the
// doorbell, for texts of each length that matters.
class CommandMailbox : public OpenTracedCard<Mode::Polling>, public ::testing::WithParamInterface<std::string> {};

TEST_P(CommandMailbox, WriteLineWritesTextZeroSemaphoreDoorbell) {
  const std::string text = GetParam();
  DrvXSim_WriteCell(kCard, DPR_CMD_SEM, 0xFF);  // the card has taken the last command
  DrvXSim_ClearAccesses(kCard);
  card->WriteLine(text);
  std::vector<std::string> expected = {R(DPR_CMD_SEM, 0xFF)};
  for (std::size_t i = 0; i < text.size(); ++i)
    expected.push_back(W(DPR_CMD_TEXT + static_cast<int>(i), static_cast<unsigned char>(text[i])));
  expected.push_back(W(DPR_CMD_TEXT + static_cast<int>(text.size()), 0));
  // The semaphore follows the text and its 0 byte, so that the card does not find it cleared over
  // a half-written command.
  expected.push_back(W(DPR_CMD_SEM, 0));
  expected.push_back(W(DPR_DOORBELL, 0xFF));
  EXPECT_EQ(Texts(Record(kCard)), expected);
}

std::string TextName(const ::testing::TestParamInfo<std::string>& info) {
  return "Length" + std::to_string(info.param.size());
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandMailbox,
                         ::testing::Values(std::string("?ver\r"), std::string(), std::string(29, 'x') + "\r"),
                         TextName);

TEST_F(OpenPollingCard, CommandOfThirtyOneCharactersTouchesNothing) {
  // The length is checked before the first access, so not even the semaphore is read.
  EXPECT_THROW(card->WriteLine(std::string(31, 'x')), EWriteIFACE);
  EXPECT_EQ(DrvXSim_AccessCount(kCard), 0);
}

}  // namespace

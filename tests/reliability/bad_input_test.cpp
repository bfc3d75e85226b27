// Bad input from callers: command texts too long or holding a zero byte,
// channel and bit numbers out of range, and every operation before Open and
// after a failed Open. Each gets its documented error and changes no cell it
// should not. The card's firmware is halted while the cells are compared, so
// only the host can have changed them.
//
// Threads: the test's main thread alone (the reader thread of an open object
// stays idle: no read is in progress while cells are compared).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "SimCard.h"
#include "Soak.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

// The cells the host can reach: the mailboxes and data block, the counter block.
std::vector<int> Cells() {
  std::vector<int> cells;
  for (int i = 0; i < 256; ++i) cells.push_back(DrvXSim_ReadCell(Card(), i));
  for (int i = 3072; i <= 3081; ++i) cells.push_back(DrvXSim_ReadCell(Card(), i));
  return cells;
}

// The cells once the halted firmware has surely finished its last pass.
std::vector<int> SettledCells() {
  std::vector<int> cells = Cells();
  for (int i = 0; i < 100; ++i) {
    Sleep(5);
    std::vector<int> again = Cells();
    if (again == cells) break;
    cells = std::move(again);
  }
  return cells;
}

std::string Changed(const std::vector<int>& before, const std::vector<int>& after) {
  std::string text;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) text += " cell " + std::to_string(i < 256 ? i : 3072 + i - 256);
  }
  return text;
}

std::string OutcomeOf(const std::function<void()>& call) {
  try {
    call();
    return "";
  } catch (const std::exception& e) {
    return Outcome(e);
  }
}

struct BadCall {
  const char* name;
  std::function<void(TIFACE_PCIT&)> call;
  const char* outcome;  // on an open card
};

const char kTooLong[] = "EWriteIFACE";  // the class; the message says what was wrong

const std::vector<BadCall>& BadCalls() {
  static const std::vector<BadCall> calls = {
      {"Text31", [](TIFACE_PCIT& c) { c.WriteLine(std::string(30, 'a') + "\r"); }, kTooLong},
      {"Text200", [](TIFACE_PCIT& c) { c.WriteLine(std::string(200, 'b')); }, kTooLong},
      {"TextWithZero", [](TIFACE_PCIT& c) { c.WriteLine(std::string("?e\0ho\r", 6)); }, kTooLong},
      {"ChannelMinus1", [](TIFACE_PCIT& c) { EXPECT_EQ(c.ReadChannel(-1), 0); }, ""},
      {"Channel4", [](TIFACE_PCIT& c) { EXPECT_EQ(c.ReadChannel(4), 0); }, ""},
      {"ChannelMin", [](TIFACE_PCIT& c) { EXPECT_EQ(c.ReadChannel(INT_MIN), 0); }, ""},
      {"ChannelMax", [](TIFACE_PCIT& c) { EXPECT_EQ(c.ReadChannel(INT_MAX), 0); }, ""},
      {"Bit16", [](TIFACE_PCIT& c) { c.SetDigitalOutput(16, 1); }, ""},
      {"Bit31", [](TIFACE_PCIT& c) { c.SetDigitalOutput(31, 0xFF); }, ""},
      {"BitMinus1", [](TIFACE_PCIT& c) { c.SetDigitalOutput(-1, 1); }, ""},  // low five bits: 31
  };
  return calls;
}

class BadInput : public SimCardTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(BadInput, DocumentedErrorAndNoCellChanged) {
  const BadCall& bad = BadCalls()[GetParam()];
  auto card = OpenCard();
  card->WriteDigitalOutputs(0x5AA5);
  DrvXSim_SetFirmwareHalted(Card(), 1);
  card->FTimeout = 123;
  const std::vector<int> before = SettledCells();
  const std::string outcome = OutcomeOf([&] { bad.call(*card); });
  EXPECT_EQ(outcome.substr(0, std::string(bad.outcome).size()), bad.outcome) << outcome;
  EXPECT_EQ(Changed(before, Cells()), "");
  EXPECT_EQ(card->FTimeout.load(), 123);
  DrvXSim_SetFirmwareHalted(Card(), 0);
  // The object takes the next good command as if nothing had happened.
  EXPECT_EQ(EchoRoundTrip(*card, "good"), EchoAnswer("good"));
  TimedDestroy(card);
  Report({std::string("bad input ") + bad.name, 1, 0, 1, 0, 0, 0, 0, outcome.empty() ? "no error, nothing changed" : outcome});
}

INSTANTIATE_TEST_SUITE_P(Calls, BadInput, ::testing::Range<std::size_t>(0, BadCalls().size()),
                         [](const auto& info) { return std::string(BadCalls()[info.param].name); });

// Every operation on an object whose DPRAM is not mapped: never opened, or
// left by an Open that failed before mapping.
struct UnmappedCall {
  const char* name;
  std::function<void(TIFACE_PCIT&)> call;
  const char* outcome;
};

const char kReadError[] = "EReadIFACE: PCI read error!!";
const char kWriteError[] = "EWriteIFACE: PCI write error!!";
const char kReadTimeout[] = "EReadIFACE: Timeout read RS232 !";

const std::vector<UnmappedCall>& UnmappedCalls() {
  static const std::vector<UnmappedCall> calls = {
      {"WriteLine", [](TIFACE_PCIT& c) { c.WriteLine("?ver\r"); }, kReadError},
      {"ReadLine", [](TIFACE_PCIT& c) { std::string s = "x"; c.ReadLine(s); }, kReadTimeout},
      {"ReadAnswer", [](TIFACE_PCIT& c) { std::string s = "keep"; c.ReadAnswer(s); }, kReadTimeout},
      {"ClearInput", [](TIFACE_PCIT& c) { c.ClearInput(); }, ""},
      {"AbortCancelPriority", [](TIFACE_PCIT& c) { c.Abort(); c.Cancel(); c.SetPriority(THREAD_PRIORITY_HIGHEST); }, ""},
      {"ReadDigitalInputs", [](TIFACE_PCIT& c) { c.ReadDigitalInputs(); }, kReadError},
      {"WriteDigitalOutputs", [](TIFACE_PCIT& c) { c.WriteDigitalOutputs(0xFFFF); }, kWriteError},
      {"SetDigitalOutput", [](TIFACE_PCIT& c) { c.SetDigitalOutput(1, 1); }, kReadError},
      {"ReadChannel", [](TIFACE_PCIT& c) { c.ReadChannel(0); }, kReadError},
      {"ReadStatusWords", [](TIFACE_PCIT& c) { std::uint16_t a, b, d; c.ReadStatusWords(a, b, d); }, kReadError},
      {"ReadCounters", [](TIFACE_PCIT& c) { std::int32_t a, b, d; c.ReadCounters(a, b, d); }, kReadError},
      {"ReadDpram", [](TIFACE_PCIT& c) { c.ReadDpram(0); }, kReadError},
      {"WriteDpram", [](TIFACE_PCIT& c) { c.WriteDpram(2, 1); }, kWriteError},
  };
  return calls;
}

class Unmapped : public SimCardTest, public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

TEST_P(Unmapped, DocumentedErrorAndNoCellChanged) {
  const UnmappedCall& u = UnmappedCalls()[std::get<0>(GetParam())];
  const bool afterFailedOpen = std::get<1>(GetParam());
  TIFACE_PCIT card;
  std::string traced;
  card.OnTrace = [&](TIFACE_GER*, std::int32_t, const std::string& text) { traced += text; };
  if (afterFailedOpen) {
    DrvXSim_SetFailure("HwMapMemoryRange", 1);
    EXPECT_EQ(OutcomeOf([&] { card.Open(0, Card()); }), "EInitIFACE: Unable to map PITA-2 registers!!");
  }
  card.FTimeout = 30;
  DrvXSim_SetFirmwareHalted(Card(), 1);  // a failed Open may leave the card's device connected
  const std::vector<int> before = SettledCells();
  EXPECT_EQ(OutcomeOf([&] { u.call(card); }), u.outcome);
  EXPECT_EQ(Changed(before, Cells()), "");
  EXPECT_EQ(traced, "") << "a failed operation traced";
  Report({std::string("unmapped ") + u.name + (afterFailedOpen ? "/after failed Open" : "/before Open"), 1, 0, 1, 0,
          0, 0, 0, u.outcome});
}

INSTANTIATE_TEST_SUITE_P(Calls, Unmapped,
                         ::testing::Combine(::testing::Range<std::size_t>(0, UnmappedCalls().size()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(UnmappedCalls()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "AfterFailedOpen" : "BeforeOpen");
                         });

}  // namespace

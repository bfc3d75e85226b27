// Faults during Open: each toolkit entry point that Open calls failing in
// turn, and a card that does not greet properly. Each failure raises its
// documented error (or, where Open may do without the call, the card works),
// and destroying the half-open object leaves nothing behind: no handle, no
// thread, no mapped view, no connected device, the card's mutex free; the
// same card opens again afterwards and answers.
//
// Threads: the test's main thread opens and destroys every object, so the
// card's mutex belongs to it; the mutex probe runs on a thread of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "Resources.h"
#include "SimCard.h"
#include "Soak.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

const char kNotResponding[] = "EInitIFACE: Vorna-PCI does not respond!!";

struct OpenFault {
  const char* name;
  const char* failingEntry;  // null: the card misbehaves instead
  void (*cardFault)();
  const char* outcome;  // class and message Open raises ('#': the card number); "" when Open succeeds
};

std::string Expected(const OpenFault& f) {
  std::string text = f.outcome;
  const auto mark = text.find('#');
  if (mark != std::string::npos) text.replace(mark, 1, std::to_string(Card()));
  return text;
}

const OpenFault kOpenFaults[] = {
    {"HwIsDriverConfigured", "HwIsDriverConfigured", nullptr, "EInitIFACE: DriverX is not configured!!"},
    {"HwStartDevice", "HwStartDevice", nullptr,
     "EInitIFACE: Unable to create VornaPCI# device!!\r\nPlease setup the Vorna-PCI by installing "
     "VornaPCIxx.inf\r\n(on Windows 9x and 2K) and restart your PC."},
    {"HwNewDevice", "HwNewDevice", nullptr, "EInitIFACE: Unable to connect to PITA-2!!"},
    {"HwConnectDevice", "HwConnectDevice", nullptr, "EInitIFACE: Unable to connect to PITA-2!!"},
    {"HwGetResources", "HwGetResources", nullptr, "EInitIFACE: HwGetResources failed!!"},
    {"HwMapMemoryRange", "HwMapMemoryRange", nullptr, "EInitIFACE: Unable to map PITA-2 registers!!"},
    // A window the toolkit maps but gives no address for counts as not mapped.
    {"HwGetMemoryRangePointer", "HwGetMemoryRangePointer", nullptr, "EInitIFACE: Unable to map PITA-2 registers!!"},
    {"HwConnectDeviceInterrupt", "HwConnectDeviceInterrupt", nullptr, ""},
    {"HwEnableIsr", "HwEnableIsr", nullptr, ""},
    {"HwSetParentObject", "HwSetParentObject", nullptr, ""},
    {"SilentCard", nullptr, [] { DrvXSim_SetSilent(Card(), 1); }, kNotResponding},
    {"WrongVersionLine", nullptr, [] { DrvXSim_SetVersionLine(Card(), "v1.00 lower case"); }, kNotResponding},
    {"HaltedFirmware", nullptr, [] { DrvXSim_SetFirmwareHalted(Card(), 1); }, kNotResponding},
    {"CommandMailboxStuck", nullptr, [] { DrvXSim_SetCommandMailboxStuck(Card(), 1); }, kNotResponding},
};

class OpenFaults : public SimCardTest, public ::testing::WithParamInterface<std::tuple<OpenFault, Service>> {
protected:
  // Open and destroy once, so that what the first use of the toolkit and the
  // card creates for good is part of the baseline.
  void WarmUp() {
    auto card = OpenCard();
    ASSERT_EQ(EchoRoundTrip(*card, "warm"), EchoAnswer("warm"));
    TimedDestroy(card);
  }
  static void Heal() {
    DrvXSim_ClearFailures();
    DrvXSim_SetSilent(Card(), 0);
    DrvXSim_SetVersionLine(Card(), nullptr);
    DrvXSim_SetFirmwareHalted(Card(), 0);
    DrvXSim_SetCommandMailboxStuck(Card(), 0);
  }
};

TEST_P(OpenFaults, FailsAsDocumentedAndDestructionLeavesNothing) {
  const OpenFault& f = std::get<0>(GetParam());
  const Service service = std::get<1>(GetParam());
  UseService(service);
  WarmUp();
  // The first run is the warm-up of this very path (what the toolkit, the
  // runtime and the probes create once for good); the rest are counted.
  ResourceCount before;
  const int runs = 1 + 2 * Scale();
  long long leaked = 0;
  int wrongOutcomes = 0;
  std::uint32_t slowestDestroy = 0;
  for (int run = 0; run < runs; ++run) {
    if (f.failingEntry != nullptr) {
      ASSERT_EQ(DrvXSim_SetFailure(f.failingEntry, 1), 1) << f.failingEntry;
    }
    if (f.cardFault != nullptr) f.cardFault();
    auto card = std::make_unique<TIFACE_PCIT>();
    std::string outcome;
    try {
      card->Open(0, Card());
    } catch (const std::exception& e) {
      outcome = Outcome(e);
    }
    if (outcome != Expected(f)) {
      ++wrongOutcomes;
      ADD_FAILURE() << "Open raised \"" << outcome << "\", expected \"" << Expected(f) << "\"";
    }
    if (outcome.empty()) {
      EXPECT_EQ(EchoRoundTrip(*card, "degraded"), EchoAnswer("degraded"));
    }
    const std::uint32_t ms = TimedDestroy(card);
    slowestDestroy = ms > slowestDestroy ? ms : slowestDestroy;
    Heal();

    EXPECT_EQ(DrvXSim_FirmwareRunning(Card()), 0) << "the device is still connected";
    EXPECT_TRUE(CardMutexFree(Card())) << "the card's mutex is still held";
    if (run == 0) {
      before = CountResources();
      continue;
    }
    const ResourceCount after = CountResourcesSettled(before);
    leaked += Leaked(before, after);
    EXPECT_EQ(Leaked(before, after), 0) << "before: " << Describe(before) << "; after: " << Describe(after);
  }
  auto again = OpenCard();
  EXPECT_EQ(EchoRoundTrip(*again, "again"), EchoAnswer("again"));
  TimedDestroy(again);
  EXPECT_LT(slowestDestroy, 2000u);
  Report({std::string("open fault ") + f.name + "/" + ServiceName(service), runs, 0, runs, 0, 0, wrongOutcomes, leaked,
          "slowest destroy " + std::to_string(slowestDestroy) + " ms"});
}

INSTANTIATE_TEST_SUITE_P(EachStep, OpenFaults,
                         ::testing::Combine(::testing::ValuesIn(kOpenFaults),
                                            ::testing::Values(Service::Polling, Service::Interrupt)),
                         CaseAndServiceName<OpenFault>);

// The leak check itself: an expectation that fails between two counts makes
// the test framework start its own watcher for the failing thread, which is
// not the card object's and must not count as one of its leaks (in a long
// run every later count would show it).
TEST(LeakCheck, AFailedExpectationBetweenTwoCountsIsNoLeak) {
  const ResourceCount before = CountResources();
  EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "an expected failure", "an expected failure");
  const ResourceCount after = CountResourcesSettled(before);
  EXPECT_EQ(Leaked(before, after), 0) << "before: " << Describe(before) << "; after: " << Describe(after);
}

// Open, use and destroy many times in a row: the counts come back each time.
TEST_F(SimCardTest, RepeatedOpenAndDestroyLeaksNothing) {
  for (Service s : {Service::Polling, Service::Interrupt}) {
    UseService(s);
    auto warm = OpenCard();
    TimedDestroy(warm);
    const ResourceCount before = CountResources();
    const int runs = 20 * Scale();
    for (int run = 0; run < runs; ++run) {
      auto card = OpenCard();
      ASSERT_EQ(EchoRoundTrip(*card, "cycle"), EchoAnswer("cycle"));
      TimedDestroy(card);
    }
    const ResourceCount after = CountResourcesSettled(before);
    EXPECT_LE(Leaked(before, after), LazyAllowance(runs)) << "before: " << Describe(before) << "; after: "
                                                          << Describe(after);
    EXPECT_TRUE(CardMutexFree(Card()));
    Report({std::string("open/destroy cycles/") + ServiceName(s), runs, runs, 0, 0, 0, 0, Leaked(before, after),
            Describe(after)});
  }
}

}  // namespace

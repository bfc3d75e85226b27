// Processes: a second process opening a card that another one holds is
// refused at once, in both directions; a holder killed while it holds the
// card leaves an abandoned mutex that the next Open accepts. (Running the
// installer twice is covered end to end by tests/setup/setup_end_to_end.sh.)
//
// Threads: the test's main thread; the holder is another process, started
// and ended by the test (released, or killed with TerminateProcess).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "SimCard.h"
#include "Soak.h"
#include "platform/Deadline.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

const char kBusy[] = "EInitIFACE: Failed to create mutex for Vorna-PCI !! (used by other application)";

std::string HolderPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of("\\/") + 1) + "rel_card_holder.exe";
}

// One run of the holder program; killed if still running when destroyed.
class Holder {
public:
  explicit Holder(const std::string& args) {
    std::string commandLine = "\"" + HolderPath() + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      process_.reset(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  ~Holder() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) Kill();
  }
  bool Started() const { return static_cast<bool>(process_); }
  void Kill() {
    TerminateProcess(process_.get(), 77);
    WaitForSingleObject(process_.get(), 10000);
  }
  // Exit code, or -1 if it has not ended within the limit.
  long WaitExit(DWORD limitMs) {
    if (WaitForSingleObject(process_.get(), limitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<long>(code);
  }

private:
  plat::UniqueHandle process_;
};

// A pair of named events the holder reports and waits on.
struct Signals {
  explicit Signals(int run)
      : ready("rel-ready-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(run)),
        release("rel-release-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(run)),
        readyEvent(CreateEventA(nullptr, TRUE, FALSE, ready.c_str())),
        releaseEvent(CreateEventA(nullptr, TRUE, FALSE, release.c_str())) {}
  std::string Args() const { return std::to_string(Card()) + " hold " + ready + " " + release; }
  std::string ready, release;
  plat::UniqueHandle readyEvent, releaseEvent;
};

std::string TryOpen(TIFACE_PCIT& card) {
  try {
    card.Open(0, Card());
    return "";
  } catch (const std::exception& e) {
    return Outcome(e);
  }
}

// The holder's simulated machine holds the same card as this program's.
class Processes : public SimCardTest {
protected:
  void SetUp() override {
    SetEnvironmentVariableA("DRVXSIM_CARDS", std::to_string(Card()).c_str());
    SimCardTest::SetUp();
  }
};

TEST_F(Processes, SecondProcessIsRefusedAtOnceInBothDirections) {
  const int runs = 3 * Scale();
  int wrong = 0;
  std::uint32_t slowestRefusal = 0;
  for (int run = 0; run < runs; ++run) {
    Signals signals(run);
    Holder holder(signals.Args());
    ASSERT_TRUE(holder.Started()) << HolderPath();
    ASSERT_EQ(WaitForSingleObject(signals.readyEvent.get(), 20000), WAIT_OBJECT_0) << "the holder did not open the card";
    DrvXSim_ClearCalls();
    TIFACE_PCIT refused;
    const std::uint32_t start = plat::TickCount();
    const std::string outcome = TryOpen(refused);
    const std::uint32_t ms = plat::TickCount() - start;
    slowestRefusal = ms > slowestRefusal ? ms : slowestRefusal;
    wrong += outcome == kBusy ? 0 : 1;
    EXPECT_EQ(outcome, kBusy);
    EXPECT_EQ(DrvXSim_CallCount(), 0) << "a refused Open made a toolkit call";
    SetEvent(signals.releaseEvent.get());
    EXPECT_EQ(holder.WaitExit(20000), 0);
  }
  // The other way round: this process holds, a second one is refused.
  auto held = OpenCard();
  Holder second(std::to_string(Card()) + " try");
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitExit(20000), 3) << "exit 3 is the holder's refusal";
  TimedDestroy(held);
  Holder third(std::to_string(Card()) + " try");
  EXPECT_EQ(third.WaitExit(20000), 0) << "the card was released";
  EXPECT_LT(slowestRefusal, 2000u);
  Report({"second process refused", runs + 2, 0, 0, 0, 0, wrong, 0,
          "slowest refusal " + std::to_string(slowestRefusal) + " ms"});
}

TEST_F(Processes, KilledHolderLeavesAMutexTheNextOpenAccepts) {
  const int runs = 3 * Scale();
  int refused = 0;
  for (int run = 0; run < runs; ++run) {
    Signals signals(100 + run);
    Holder holder(signals.Args());
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(WaitForSingleObject(signals.readyEvent.get(), 20000), WAIT_OBJECT_0);
    holder.Kill();
    ASSERT_EQ(holder.WaitExit(10000), 77);
    auto card = std::make_unique<TIFACE_PCIT>();
    const std::string outcome = TryOpen(*card);
    refused += outcome.empty() ? 0 : 1;
    EXPECT_EQ(outcome, "");
    if (outcome.empty()) {
      EXPECT_EQ(EchoRoundTrip(*card, "heir"), EchoAnswer("heir"));
    }
    TimedDestroy(card);
  }
  Report({"holder killed", runs, runs, runs, 0, 0, refused, 0, "kills " + std::to_string(runs)});
}

}  // namespace

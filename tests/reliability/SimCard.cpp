// Fixture and exchanges of the soak suite (see SimCard.h).
#include "SimCard.h"

#include <cstdio>

#include "Soak.h"
#include "driverx/DrvX_Dyn.h"
#include "platform/Deadline.h"
#include "simulator/include/DrvXSim.h"

namespace soak {

namespace {

// Binds the simulated toolkit for the whole program, before the first test,
// and installs the driver with the card's device class as the set-up program
// does (into this program's own state file).
class ToolkitEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    drvx::LoadDriverX();
    // The temporary object is gone at the end of this statement, before TearDown unloads the
    // toolkit.
    TIFACE_PCIT().SetupDriver(true);
  }
  void TearDown() override { drvx::UnloadDriverX(); }
};

// Registered during static initialisation, hence before the tests are run; GoogleTest owns the
// object and deletes it.
const ::testing::Environment* const kToolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

std::uint16_t Card() {
  // Yields 1000 to 60999, which fits 16 bits: process id 61234 gives 1000 + 1234 = 2234.
  static const auto card = static_cast<std::uint16_t>(1000 + GetCurrentProcessId() % 60000);
  return card;
}

const char* ServiceName(Service s) { return s == Service::Polling ? "Polling" : "Interrupt"; }

// done_ is declared before thread_, so the event exists by the time the thread waits on it.
Watchdog::Watchdog(DWORD limitMs)
    : done_(), thread_([this, limitMs] {
        if (done_.WaitFor(limitMs) == WAIT_OBJECT_0) return;
        std::fprintf(stderr, "soak watchdog: the test did not finish within %lu ms\n",
                     static_cast<unsigned long>(limitMs));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 99);
      }) {}

Watchdog::~Watchdog() {
  // The signal must come before the join, or the join would last until the limit and the process
  // would end with code 99.
  done_.SetEvent();
  thread_.join();
}

void SimCardTest::SetUp() {
  watchdog_ = std::make_unique<Watchdog>(static_cast<DWORD>(120000) * static_cast<DWORD>(Scale()));
  ASSERT_EQ(DrvXSim_Reset(), 1) << "a simulated device is still connected";
  ASSERT_EQ(DrvXSim_SetDriverConfigured(1), 1);
  ASSERT_EQ(DrvXSim_SetCards(std::to_string(Card()).c_str()), 1);
}

void SimCardTest::TearDown() {
  DrvXSim_ClearFailures();
  watchdog_.reset();
}

void SimCardTest::UseService(Service s) { DrvXSim_SetIrqOffered(Card(), s == Service::Interrupt ? 1 : 0); }

std::unique_ptr<TIFACE_PCIT> SimCardTest::OpenCard() {
  auto card = std::make_unique<TIFACE_PCIT>();
  try {
    card->Open(0, Card());
  } catch (const std::exception& e) {
    // Not fatal: the unopened object is still returned, so callers get no null pointer and their
    // later calls run on it.
    ADD_FAILURE() << "Open failed: " << e.what();
  }
  return card;
}

std::uint32_t SimCardTest::TimedDestroy(std::unique_ptr<TIFACE_PCIT>& card) {
  const std::uint32_t start = plat::TickCount();
  card.reset();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  return plat::TickCount() - start;
}

std::string EchoAnswer(const std::string& tag) { return "@@@@ " + tag + "\r"; }

namespace {
std::string Exchange(TIFACE_PCIT& card, const std::string& command) {
  try {
    card.WriteLine(command);
    std::string answer;
    card.ReadAnswer(answer);
    return answer;
  } catch (const std::exception& e) {
    return "EXCEPTION: " + std::string(e.what());
  }
}
}  // namespace

std::string EchoRoundTrip(TIFACE_PCIT& card, const std::string& tag) { return Exchange(card, "?echo " + tag + "\r"); }
std::string CardState(TIFACE_PCIT& card) { return Exchange(card, "?state\r"); }

bool PostNumberedLine(int n, int maxPending) {
  const plat::Deadline limit(10000);
  // With maxPending 4 the post waits until at most 3 lines are queued, so a single producer leaves
  // no more than 4 waiting.
  while (DrvXSim_PendingLines(Card()) >= maxPending) {
    if (limit.Expired()) return false;
    Sleep(1);
  }
  return PostBytes(NumberedLine(n));
}

bool PostBytes(const std::string& bytes) {
  return DrvXSim_PostLine(Card(), bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool ReadNumberedLine(TIFACE_PCIT& card, StreamCheck& check) {
  std::string line;
  try {
    card.ReadLine(line);
  } catch (const EReadIFACE&) {
    return false;
  }
  // A line of another form becomes -1 and counts as foreign; the read still returns true.
  check.Seen(LineNumber(line));
  return true;
}

void CollectLines(TIFACE_PCIT& card, StreamCheck& check, int expected, int maxReads) {
  // Foreign and repeated lines count towards expected too, so the loop can end with numbers still
  // missing, which StreamCheck::Lost then shows. maxReads bounds the loop when lines stop coming.
  for (int reads = 0; check.Received() + check.Foreign() < expected && reads < maxReads; ++reads) {
    ReadNumberedLine(card, check);
  }
}

std::string Outcome(const std::exception& e) {
  // The first cast that succeeds names the class, so an exception derived from a listed type is
  // reported under that type's name.
  const char* kind = dynamic_cast<const EAbort*>(&e)        ? "EAbort"
                     : dynamic_cast<const EInitIFACE*>(&e)  ? "EInitIFACE"
                     : dynamic_cast<const EReadIFACE*>(&e)  ? "EReadIFACE"
                     : dynamic_cast<const EWriteIFACE*>(&e) ? "EWriteIFACE"
                                                             : "other";
  return std::string(kind) + ": " + e.what();
}

}  // namespace soak

// Opening a card on the simulated toolkit: the calls of a good open in both
// service modes, each failing step with its message and what destruction
// then releases, the card's mutex against other threads and processes, and
// the greeting.
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "CardProbe.h"
#include "SimFixture.h"
#include "platform/Handle.h"

using namespace dpram;

namespace {

using Calls_t = std::vector<std::string>;

// The card this program opens (see SimFixture.h), and its device name.
constexpr std::uint16_t kCard = 23;
const std::string kName = "VornaPCI" + std::to_string(kCard);

const char* const kBusy = "Failed to create mutex for Vorna-PCI !! (used by other application)";
const char* const kNoResponse = "Vorna-PCI does not respond!!";

// The call names alone, without their arguments, and without the parent
// lookups that the interrupt callback makes on the toolkit's own thread.
Calls_t Names(const Calls_t& calls) {
  Calls_t names;
  for (const std::string& c : calls) {
    const std::string name = c.substr(0, c.find('('));
    if (name != "HwGetParentObject") names.push_back(name);
  }
  return names;
}

const Calls_t kTeardown = {"HwUnmapMemoryRange", "HwUnmapMemoryRange", "HwDisconnectDevice", "HwDeleteDevice"};

// Whether another thread could take the card's mutex now.
bool MutexFree(const std::string& name) {
  bool free = false;
  std::thread([&] {
    const plat::UniqueHandle m(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    if (!m) {
      free = true;  // nobody has it open at all
      return;
    }
    const DWORD r = WaitForSingleObject(m.get(), 0);
    free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (free) ReleaseMutex(m.get());
  }).join();
  return free;
}

class Open : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    UseCard(kCard);
  }
  // Opens `card` and returns the failure message, "" on success.
  static std::string TryOpen(TIFACE_PCIT& card, std::uint16_t number = kCard) {
    TInitReason reason;
    return TryOpen(card, reason, number);
  }
  // As above; `reason` becomes the failure's reason (Other on success).
  static std::string TryOpen(TIFACE_PCIT& card, TInitReason& reason, std::uint16_t number = kCard) {
    reason = TInitReason::Other;
    try {
      card.Open(0, number);
    } catch (const EInitIFACE& e) {
      reason = e.Reason();
      return e.Message();
    } catch (const plat::Exception& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(Open, PollingCardOpensWithTheseCallsAndClosesInOrder) {
  DrvXSim_SetIrqOffered(kCard, 0);
  {
    CardProbe card;
    card.FTimeout = 3;
    ASSERT_EQ(TryOpen(card), "");
    EXPECT_FALSE(card.FIrqMode);
    EXPECT_EQ(card.FTimeout, 500);
    EXPECT_EQ(card.FDeviceName, kName);
    EXPECT_TRUE(card.FThread);
    EXPECT_NE(card.FThreadId, 0u);
    card.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(GetThreadPriority(card.FThread.get()), THREAD_PRIORITY_ABOVE_NORMAL);
    const Calls_t calls = Calls();
    EXPECT_EQ(Names(calls), (Calls_t{"HwIsDriverConfigured", "HwStartDevice", "HwNewDevice", "HwConnectDevice",
                                     "HwGetResources", "HwMapMemoryRange", "HwGetMemoryRangePointer",
                                     "HwMapMemoryRange", "HwGetMemoryRangePointer"}));
    const std::string h = std::to_string(card.FDevice);
    EXPECT_EQ(calls.at(1), "HwStartDevice(\"" + kName + "\")");
    EXPECT_EQ(calls.at(3), "HwConnectDevice(" + h + ",\"" + kName + "\")");
    EXPECT_EQ(calls.at(5), "HwMapMemoryRange(" + h + ",0,-1,0)");
    EXPECT_EQ(calls.at(7), "HwMapMemoryRange(" + h + ",1,-1,0)");
    // The greeting: the interrupt switch, then the version query.
    DrvXSimTraffic t{};
    ASSERT_EQ(DrvXSim_GetTraffic(kCard, 0, &t), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text), t.length), "!intcom 1\r");
    ASSERT_EQ(DrvXSim_GetTraffic(kCard, 1, &t), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text), t.length), "?ver\r");
    EXPECT_FALSE(MutexFree(kName));
    DrvXSim_ClearCalls();
  }
  EXPECT_EQ(Names(Calls()), kTeardown);
  EXPECT_TRUE(MutexFree(kName));
}

TEST_F(Open, InterruptCardConnectsItsServiceAndSwitchesItOffFirst) {
  DrvXSim_WriteCell(kCard, DPR_ANS_SEM, 0xFF);  // a line left from before is dropped unread
  {
    CardProbe card;
    ASSERT_EQ(TryOpen(card), "");
    EXPECT_TRUE(card.FIrqMode);
    const Calls_t names = Names(Calls());
    const Calls_t tail(names.begin() + 9, names.end());
    EXPECT_EQ(tail, (Calls_t{"HwConnectDeviceInterrupt", "HwEnableIsr", "HwSetParentObject"}));
    EXPECT_EQ(Calls().at(10), "HwEnableIsr(" + std::to_string(card.FDevice) + ",0,0)");
    DrvXSim_ClearCalls();
  }
  EXPECT_EQ(Names(Calls()), (Calls_t{"HwDisableIsr", "HwDisconnectInterrupt", "HwUnmapMemoryRange",
                                     "HwUnmapMemoryRange", "HwDisconnectDevice", "HwDeleteDevice"}));
}

TEST_F(Open, InterruptServiceThatCannotBeEnabledFallsBackToPolling) {
  DrvXSim_SetIsrEnableFails(kCard, 1);
  DrvXSim_SetFirmwareHalted(kCard, 1);  // so that only the host writes cell 254
  DrvXSim_WriteCell(kCard, DPR_IRQ_ACK, 0x55);
  CardProbe card;
  EXPECT_EQ(TryOpen(card), kNoResponse);  // the halted card does not greet
  EXPECT_FALSE(card.FIrqMode);
  const Calls_t names = Names(Calls());
  EXPECT_EQ(Calls_t(names.begin() + 9, names.end()),
            (Calls_t{"HwConnectDeviceInterrupt", "HwEnableIsr", "HwSetParentObject"}));
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_IRQ_ACK), 0x55);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_ANS_SEM), 0);
}

TEST_F(Open, LargestCardNumberNamesDeviceAndMutex) {
  ASSERT_EQ(DrvXSim_SetCards("65535"), 1);
  CardProbe card;
  ASSERT_EQ(TryOpen(card, 65535), "");
  EXPECT_EQ(Calls().at(1), "HwStartDevice(\"VornaPCI65535\")");
  EXPECT_FALSE(MutexFree("VornaPCI65535"));
}

struct StepCase {
  const char* name;
  const char* failing;  // entry point made to fail
  const char* message;
  bool teardown;        // destruction unmaps, disconnects and deletes the device
  TInitReason reason;
};

class OpenFails : public Open, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OpenFails, LeavesTheCardClaimedUntilDestruction) {
  const StepCase c = GetParam();
  ASSERT_EQ(DrvXSim_SetFailure(c.failing, 1), 1);
  {
    CardProbe card;
    try {
      card.Open(0, kCard);
      ADD_FAILURE() << "opened";
    } catch (const EInitIFACE& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Reason(), c.reason);
    }
    EXPECT_FALSE(card.FThread);
    EXPECT_FALSE(MutexFree(kName));
    DrvXSim_ClearCalls();
  }
  EXPECT_EQ(Names(Calls()), c.teardown ? kTeardown : Calls_t{});
  EXPECT_TRUE(MutexFree(kName));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFails,
    ::testing::Values(
        StepCase{"DriverNotConfigured", "HwIsDriverConfigured", "DriverX is not configured!!", false,
                 TInitReason::NotConfigured},
        StepCase{"StartDevice", "HwStartDevice",
                 "Unable to create VornaPCI23 device!!\r\nPlease setup the Vorna-PCI by installing VornaPCIxx.inf\r\n"
                 "(on Windows 9x and 2K) and restart your PC.",
                 false, TInitReason::NoSuchCard},
        StepCase{"NoDeviceHandle", "HwNewDevice", "Unable to connect to PITA-2!!", false, TInitReason::Other},
        StepCase{"Connect", "HwConnectDevice", "Unable to connect to PITA-2!!", true, TInitReason::Other},
        StepCase{"Resources", "HwGetResources", "HwGetResources failed!!", true, TInitReason::Other},
        StepCase{"MapRegisters", "HwMapMemoryRange", "Unable to map PITA-2 registers!!", true, TInitReason::Other},
        StepCase{"NoRegisterWindow", "HwGetMemoryRangePointer", "Unable to map PITA-2 registers!!", true,
                 TInitReason::Other}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(Open, CardHeldByAnotherThreadIsRefusedAtOnceWithoutToolkitCalls) {
  // A polling holder: in interrupt mode its card's late interrupts would be
  // toolkit calls from the interrupt thread, not from the refused object.
  DrvXSim_SetIrqOffered(kCard, 0);
  const plat::UniqueHandle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const plat::UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    CardProbe first;
    const std::string m = TryOpen(first);
    EXPECT_EQ(m, "");
    SetEvent(taken.get());
    WaitForSingleObject(release.get(), 30000);
  });
  ASSERT_EQ(WaitForSingleObject(taken.get(), 30000), WAIT_OBJECT_0);
  DrvXSim_ClearCalls();
  {
    CardProbe second;
    TInitReason reason;
    EXPECT_EQ(TryOpen(second, reason), kBusy);
    EXPECT_EQ(reason, TInitReason::HeldByOther);
    EXPECT_EQ(Calls(), Calls_t{});
  }
  EXPECT_EQ(Calls(), Calls_t{});  // its mutex release fails harmlessly
  // A look at the card finds it held, and leaves it so.
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard), TCardPresence::Held);
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard + 1), TCardPresence::Absent);
  {
    CardProbe fourth;
    EXPECT_EQ(TryOpen(fourth), kBusy);
  }
  SetEvent(release.get());
  holder.join();
  // The first holder freed it on its own thread: a new object gets it at once.
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard), TCardPresence::Free);
  CardProbe third;
  EXPECT_EQ(TryOpen(third), "");
}

TEST_F(Open, CardHeldByAnotherProcessIsRefused) {
  const std::string ready = "iface-ready-" + std::to_string(GetCurrentProcessId());
  const std::string release = "iface-release-" + std::to_string(GetCurrentProcessId());
  const plat::UniqueHandle readyEvent(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
  const plat::UniqueHandle releaseEvent(CreateEventA(nullptr, TRUE, FALSE, release.c_str()));
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program(self);
  program = program.substr(0, program.find_last_of('\\') + 1) + "iface_hold_card.exe";
  std::string line = "iface_hold_card " + std::to_string(kCard) + " " + ready + " " + release;
  SetEnvironmentVariableA("DRVXSIM_CARDS", std::to_string(kCard).c_str());  // the helper's machine holds the card
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << program;
  SetEnvironmentVariableA("DRVXSIM_CARDS", nullptr);
  const plat::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  const HANDLE either[2] = {readyEvent.get(), process.get()};
  ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 30000), WAIT_OBJECT_0) << "the helper did not open the card";
  {
    CardProbe card;
    EXPECT_EQ(TryOpen(card), kBusy);
  }
  SetEvent(releaseEvent.get());
  EXPECT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
}

TEST_F(Open, CardHeldByTheProbingThreadItselfIsHeld) {
  CardProbe card;
  ASSERT_EQ(TryOpen(card), "");
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard), TCardPresence::Held);
}

TEST_F(Open, AbandonedMutexIsTakenOver) {
  std::thread([] {
    const HANDLE m = CreateMutexA(nullptr, TRUE, kName.c_str());  // owned, never released
    static_cast<void>(m);
  }).join();
  CardProbe card;
  EXPECT_EQ(TryOpen(card), "");
}

struct GreetingCase {
  const char* name;
  const char* version;  // null: the card stays silent
};

class OpenGreeting : public Open, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(OpenGreeting, CardWithoutAVersionLineDoesNotCount) {
  const GreetingCase c = GetParam();
  if (c.version != nullptr) {
    DrvXSim_SetVersionLine(kCard, c.version);
  } else {
    DrvXSim_SetSilent(kCard, 1);
  }
  {
    CardProbe card;
    TInitReason reason;
    EXPECT_EQ(TryOpen(card, reason), kNoResponse);
    EXPECT_EQ(reason, TInitReason::NoResponse);
    EXPECT_TRUE(card.FThread);  // half-open, its reader still running
    DrvXSim_ClearCalls();
  }
  EXPECT_EQ(Names(Calls()), (Calls_t{"HwDisableIsr", "HwDisconnectInterrupt", "HwUnmapMemoryRange",
                                     "HwUnmapMemoryRange", "HwDisconnectDevice", "HwDeleteDevice"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, OpenGreeting,
                         ::testing::Values(GreetingCase{"LowerCase", "v1.00"}, GreetingCase{"Other", "X1.00"},
                                           GreetingCase{"Empty", ""}, GreetingCase{"Silent", nullptr}),
                         [](const ::testing::TestParamInfo<GreetingCase>& info) {
                           return std::string(info.param.name);
                         });

// The greeting takes its own reply, whatever an earlier session left queued
// in the card: a burst of unsolicited lines, and behind it the version line
// of a query nobody read.
TEST_F(Open, GreetingTakesItsOwnReplyBehindWhatAnEarlierSessionLeftQueued) {
  for (const int irq : {0, 1}) {
    DrvXSim_SetIrqOffered(kCard, irq);
    DrvXSim_SetVersionLine(kCard, nullptr);
    {
      CardProbe earlier;
      ASSERT_EQ(TryOpen(earlier), "");
      earlier.WriteLine("!send 20\r");
      earlier.WriteLine("?ver\r");
      ASSERT_TRUE(Eventually([] { return DrvXSim_PendingLines(kCard) > 0; }));
    }  // closed with all of it still queued in the card
    DrvXSim_SetVersionLine(kCard, "V2.00 this greeting");
    CardProbe card;
    TraceLog trace;
    trace.Attach(card);
    ASSERT_EQ(TryOpen(card), "") << "interrupt offered: " << irq;
    EXPECT_EQ(card.InterruptMode(), irq == 1);
    // The version line taken was the last line traced in, and it was its own.
    std::string last;
    for (const TraceLog::Entry& e : trace.entries)
      if (e.direction == 0) last = e.text;
    EXPECT_EQ(last, "V2.00 this greeting\r") << "interrupt offered: " << irq;
    // Nothing of what was queued before comes after it.
    std::string s;
    EXPECT_THROW(card.ReadLine(s, 300), ETimeoutIFACE) << s;
  }
}

// The service the caller asks for, against what the card offers.
struct ServiceCase {
  const char* name;
  TServiceMode request;
  bool irqOffered;
  bool isrFails;
  bool opens;
  bool interrupt;  // the service chosen, when it opens
};

class ServiceChoice : public Open, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceChoice, ChoosesOrRefusesTheService) {
  const ServiceCase& c = GetParam();
  DrvXSim_SetIrqOffered(kCard, c.irqOffered ? 1 : 0);
  DrvXSim_SetIsrEnableFails(kCard, c.isrFails ? 1 : 0);
  CardProbe card;
  card.FServiceRequest = c.request;
  const std::string failure = TryOpen(card);
  if (c.opens) {
    EXPECT_EQ(failure, "");
    EXPECT_EQ(card.InterruptMode(), c.interrupt);
  } else {
    EXPECT_NE(failure, "");
    EXPECT_FALSE(card.FThread);  // refused before the reader starts
  }
  const Calls_t names = Names(Calls());
  const bool connected = std::find(names.begin(), names.end(), "HwConnectDeviceInterrupt") != names.end();
  EXPECT_EQ(connected, c.irqOffered && c.request != TServiceMode::Polling);
}

const ServiceCase kServiceCases[] = {
    {"AutoTakesTheInterrupt", TServiceMode::Auto, true, false, true, true},
    {"AutoPollsWithoutIt", TServiceMode::Auto, false, false, true, false},
    {"AutoPollsWhenItCannotBeEnabled", TServiceMode::Auto, true, true, true, false},
    {"PollingLeavesTheInterruptAlone", TServiceMode::Polling, true, false, true, false},
    {"InterruptWhenOffered", TServiceMode::Interrupt, true, false, true, true},
    {"InterruptNotOfferedIsRefused", TServiceMode::Interrupt, false, false, false, false},
    {"InterruptNotEnabledIsRefused", TServiceMode::Interrupt, true, true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Requests, ServiceChoice, ::testing::ValuesIn(kServiceCases),
                         [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

}  // namespace

// A fixture over the simulated toolkit and card: binds DRVX40.DLL once per
// program, puts the simulator back to its start before each test with the
// driver installed and the card's device class registered (as the set-up
// program leaves them), and reads back the toolkit calls.
//
// Card mutexes are named across processes, and the test programs run in
// parallel: each program uses card numbers of its own (UseCard).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CardProbe.h"
#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"
#include "DrvXSim.h"

// Waits, bounded, until `done` holds; returns whether it did.
template <class Pred>
bool Eventually(Pred done, std::uint32_t limitMs = 10000) {
  const plat::Deadline limit(limitMs);
  while (!done()) {
    if (limit.Expired()) return false;
    Sleep(1);
  }
  return true;
}

class SimFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (drvx::DriverXLib == nullptr) drvx::LoadDriverX();
  }

  void SetUp() override {
    ASSERT_NE(drvx::DriverXLib, nullptr) << "DRVX40.DLL not found beside the test";
    ASSERT_EQ(DrvXSim_Reset(), 1) << "a device of an earlier test is still connected";
    DrvXSim_ClearFailures();
    TIFACE_PCIT installer;
    ASSERT_NO_THROW(installer.SetupDriver(true));
    DrvXSim_ClearCalls();
  }

  // Makes `card` the one card of the machine.
  static void UseCard(int card) { ASSERT_EQ(DrvXSim_SetCards(std::to_string(card).c_str()), 1); }

  // Makes `card` the machine's one card, offering interrupt service or not,
  // and opens it.
  static std::unique_ptr<CardProbe> OpenSimCard(int card, bool irqOffered) {
    DrvXSim_SetIrqOffered(card, irqOffered ? 1 : 0);
    UseCard(card);
    auto probe = std::make_unique<CardProbe>();
    probe->Open(0, static_cast<std::uint16_t>(card));
    return probe;
  }

  // The toolkit calls recorded since the last clear, oldest first.
  static std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    char line[512];
    for (int i = 0; DrvXSim_GetCall(i, line, sizeof line) >= 0; ++i) calls.emplace_back(line);
    return calls;
  }
};

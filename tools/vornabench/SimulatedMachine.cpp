// Setting up the simulated machine for a measurement (see SimulatedMachine.h).
#include "SimulatedMachine.h"

#include <windows.h>

#include <string>

#include "DrvXSim.h"

namespace vornabench {

namespace {

constexpr int kCard = 0;

// The simulator's state file goes to the temporary folder, so that a run
// leaves the build folder's driver state alone.
void UsePrivateSettings() {
  char dir[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, dir);
  const std::string state = std::string(dir, n) + "vornabench.sim.ini";
  SetEnvironmentVariableA("DRVXSIM_STATE", state.c_str());
  SetEnvironmentVariableA("DRVXSIM_CONFIGURED", "1");
  SetEnvironmentVariableA("DRVXSIM_CARDS", "0");
  for (const char* name : {"DRVXSIM_FAIL", "DRVXSIM_IRQ", "DRVXSIM_ISR_FAILS", "DRVXSIM_HALTED", "DRVXSIM_SILENT",
                           "DRVXSIM_CMD_STUCK", "DRVXSIM_REPLY_DELAY_MS", "DRVXSIM_IRQ_DELAY_US", "DRVXSIM_VERSION"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
}

}  // namespace

const char* ModeName(Mode mode) { return mode == Mode::kInterrupt ? "interrupt" : "polling"; }

void PrepareMachine(Mode mode) {
  UsePrivateSettings();
  if (DrvXSim_Reset() == 0) throw plat::Exception("the simulator refused to reset (a device is still connected)");
  DrvXSim_SetIrqOffered(kCard, mode == Mode::kInterrupt ? 1 : 0);
}

std::unique_ptr<BenchCard> OpenCard(Mode mode) {
  PrepareMachine(mode);
  auto card = std::make_unique<BenchCard>();
  card->Open(0, kCard);
  if (card->InterruptMode() != (mode == Mode::kInterrupt)) {
    throw plat::Exception(std::string("card 0 did not open in ") + ModeName(mode) + " mode");
  }
  return card;
}

std::int64_t NowMicros() { return DrvXSim_NowMicros(); }

}  // namespace vornabench

// Setting up the simulated machine for a measurement (see SimulatedMachine.h).
#include "SimulatedMachine.h"

#include <windows.h>

#include <string>

#include "DrvXSim.h"

namespace vornabench {

namespace {

// The simulator's state file goes to the temporary folder, so that a run
// leaves the build folder's driver state alone.
void UsePrivateSettings(int card) {
  char dir[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, dir);
  const std::string state = std::string(dir, n) + "vornabench.sim.ini";
  SetEnvironmentVariableA("DRVXSIM_STATE", state.c_str());
  SetEnvironmentVariableA("DRVXSIM_CONFIGURED", "1");
  SetEnvironmentVariableA("DRVXSIM_CARDS", std::to_string(card).c_str());
  for (const char* name : {"DRVXSIM_FAIL", "DRVXSIM_IRQ", "DRVXSIM_ISR_FAILS", "DRVXSIM_HALTED", "DRVXSIM_SILENT",
                           "DRVXSIM_CMD_STUCK", "DRVXSIM_REPLY_DELAY_MS", "DRVXSIM_IRQ_DELAY_US", "DRVXSIM_VERSION"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
}

}  // namespace

const char* ModeName(Mode mode) { return mode == Mode::kInterrupt ? "interrupt" : "polling"; }

void PrepareMachine(Mode mode, int card) {
  UsePrivateSettings(card);
  if (DrvXSim_Reset() == 0) throw plat::Exception("the simulator refused to reset (a device is still connected)");
  DrvXSim_SetIrqOffered(card, mode == Mode::kInterrupt ? 1 : 0);
}

std::unique_ptr<BenchCard> OpenCard(Mode mode, int card) {
  PrepareMachine(mode, card);
  auto opened = std::make_unique<BenchCard>();
  opened->Open(0, static_cast<std::uint16_t>(card));
  if (opened->InterruptMode() != (mode == Mode::kInterrupt)) {
    throw plat::Exception("card " + std::to_string(card) + " did not open in " + ModeName(mode) + " mode");
  }
  return opened;
}

std::int64_t NowMicros() { return DrvXSim_NowMicros(); }

}  // namespace vornabench

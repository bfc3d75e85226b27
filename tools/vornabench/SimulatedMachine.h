// The simulated machine the benchmark runs on: one card (0 unless --card
// says otherwise), the driver counted as configured (without touching the
// build's state file), interrupt service offered or not. Main thread only;
// DrvXSim_Reset is refused while a device is connected, so Prepare runs
// between cards.
#pragma once

#include <cstdint>
#include <memory>

#include "BenchCard.h"

namespace vornabench {

enum class Mode { kInterrupt, kPolling };

const char* ModeName(Mode mode);

// Resets the simulator to a fresh card in the given mode. Throws
// plat::Exception when the simulator refuses.
void PrepareMachine(Mode mode, int card);

// Prepares the machine and opens the card on it; checks the mode came out
// as asked. Open's exceptions pass out.
std::unique_ptr<BenchCard> OpenCard(Mode mode, int card);

// Microseconds on the simulator's clock.
std::int64_t NowMicros();

}  // namespace vornabench

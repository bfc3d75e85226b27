// The simulated machine the benchmark runs on: card 0, the driver counted as
// configured (without touching the build's state file), interrupt service
// offered or not. Main thread only; DrvXSim_Reset is refused while a device
// is connected, so Prepare runs between cards.
#pragma once

#include <cstdint>
#include <memory>

#include "BenchCard.h"

namespace vornabench {

enum class Mode { kInterrupt, kPolling };

const char* ModeName(Mode mode);

// Resets the simulator to a fresh card 0 in the given mode. Throws
// plat::Exception when the simulator refuses.
void PrepareMachine(Mode mode);

// Prepares the machine and opens card 0 on it; checks the mode came out as asked.
std::unique_ptr<BenchCard> OpenCard(Mode mode);

// Microseconds on the simulator's clock.
std::int64_t NowMicros();

}  // namespace vornabench

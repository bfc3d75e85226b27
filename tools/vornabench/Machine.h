// What the benchmark ran on: processor, core count, the Windows layer (wine
// and its version when it is wine). Read once on the main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vornabench {

std::vector<std::pair<std::string, std::string>> DescribeMachine();

}  // namespace vornabench

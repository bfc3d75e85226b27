// Order statistics of a sample of times: median and 99th percentile (nearest
// rank). Plain functions, no threads.
#pragma once

#include <cstddef>
#include <vector>

namespace vornabench {

struct Summary {
  double median = 0;
  double p99 = 0;
  std::size_t count = 0;
};

Summary Summarize(std::vector<double> samples);

}  // namespace vornabench

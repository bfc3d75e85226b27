// Order statistics of a sample of times: median and 99th percentile (nearest
// rank), and the spread of a ratio of medians over blocks of paired samples.
// Plain functions, no threads.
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

// Splits paired samples (numerator[i] beside denominator[i]) into `blocks`
// blocks of consecutive pairs, as even as they go, and returns each block's
// median of the numerators over its median of the denominators. Fewer
// blocks when there are fewer pairs; none without pairs.
std::vector<double> BlockRatios(const std::vector<double>& numerator, const std::vector<double>& denominator,
                                std::size_t blocks);

}  // namespace vornabench

// Median and percentile of a sample (see Stats.h).
#include "Stats.h"

#include <algorithm>
#include <cmath>

namespace vornabench {

namespace {

// Nearest-rank percentile of sorted samples, p in (0, 100].
double Percentile(const std::vector<double>& sorted, double p) {
  // With 40 samples, 99 percent is 39.6, rounded up to rank 40, which is the highest sample.
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  // Needs at least one sample, which Summarize ensures by returning early; the clamp keeps the
  // rank within 1 to size.
  return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

}  // namespace

Summary Summarize(std::vector<double> samples) {
  Summary s;
  s.count = samples.size();
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
  s.p99 = Percentile(samples, 99.0);
  return s;
}

std::vector<double> BlockRatios(const std::vector<double>& numerator, const std::vector<double>& denominator,
                                std::size_t blocks) {
  const std::size_t pairs = std::min(numerator.size(), denominator.size());
  blocks = std::min(blocks, pairs);
  std::vector<double> ratios;
  for (std::size_t b = 0; b < blocks; ++b) {
    // Integer bounds leave no gap between blocks: 10 pairs in 4 blocks begin at 0, 2, 5 and 7.
    // With blocks capped at pairs, no block is empty.
    const std::size_t begin = b * pairs / blocks;
    const std::size_t end = (b + 1) * pairs / blocks;
    const double num = Summarize({numerator.begin() + begin, numerator.begin() + end}).median;
    const double den = Summarize({denominator.begin() + begin, denominator.begin() + end}).median;
    // A block whose denominator median is zero is dropped, so the result can be shorter than
    // blocks.
    if (den > 0) ratios.push_back(num / den);
  }
  return ratios;
}

}  // namespace vornabench

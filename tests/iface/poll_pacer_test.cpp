// The reader's pause lengths, without a card: the ramp from 1 ms by doubling
// up to the longest pause, its restart, and longest pauses at the edges
// (0, below the ramp's steps, changed midway, near the top of the range).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "iface/PollPacer.h"

namespace {

std::vector<std::uint32_t> Pauses(PollPacer& pacer, std::uint32_t longestMs, int count) {
  std::vector<std::uint32_t> pauses;
  for (int i = 0; i < count; ++i) pauses.push_back(pacer.NextPauseMs(longestMs));
  return pauses;
}

struct RampCase {
  std::uint32_t longestMs;
  std::vector<std::uint32_t> pauses;
};

class PollPacerRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(PollPacerRamp, GrowsFromOneMillisecondToTheLongestAndStays) {
  PollPacer pacer;
  const RampCase& c = GetParam();
  EXPECT_EQ(Pauses(pacer, c.longestMs, static_cast<int>(c.pauses.size())), c.pauses);
  pacer.Restart();
  EXPECT_EQ(Pauses(pacer, c.longestMs, static_cast<int>(c.pauses.size())), c.pauses);
}

INSTANTIATE_TEST_SUITE_P(Longest, PollPacerRamp,
                         ::testing::Values(RampCase{10, {1, 2, 4, 8, 10, 10, 10}},  // the default interval
                                           RampCase{5, {1, 2, 4, 5, 5}},
                                           RampCase{16, {1, 2, 4, 8, 16, 16}},
                                           RampCase{1, {1, 1, 1}},
                                           RampCase{0, {0, 0, 0}},  // no pause at all, as the setting says
                                           RampCase{100, {1, 2, 4, 8, 16, 32, 64, 100, 100}}));

TEST(PollPacer, RestartMidwayBeginsTheRampAgain) {
  PollPacer pacer;
  EXPECT_EQ(Pauses(pacer, 10, 3), (std::vector<std::uint32_t>{1, 2, 4}));
  pacer.Restart();
  EXPECT_EQ(Pauses(pacer, 10, 6), (std::vector<std::uint32_t>{1, 2, 4, 8, 10, 10}));
}

TEST(PollPacer, FollowsALongestPauseChangedMidway) {
  PollPacer pacer;
  EXPECT_EQ(Pauses(pacer, 10, 6), (std::vector<std::uint32_t>{1, 2, 4, 8, 10, 10}));
  EXPECT_EQ(Pauses(pacer, 3, 2), (std::vector<std::uint32_t>{3, 3}));     // shortened: at once
  EXPECT_EQ(Pauses(pacer, 50, 3), (std::vector<std::uint32_t>{10, 20, 40}));  // lengthened: the ramp goes on
}

TEST(PollPacer, NeverOverflowsIntoShortPauses) {
  // Doubling past 2^31 would wrap to 0 and make the reader spin.
  for (const std::uint32_t longest : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    PollPacer pacer;
    std::uint32_t pause = 0;
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t next = pacer.NextPauseMs(longest);
      ASSERT_GE(next, pause) << longest << " step " << i;
      pause = next;
    }
    EXPECT_EQ(pause, longest);
  }
}

}  // namespace

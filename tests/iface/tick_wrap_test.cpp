// The data-block and counter waits started just before the millisecond tick
// counter wraps around. This program supplies its own tick source (see
// platform/Deadline.h): the system's tick count shifted, so that a test can
// start its wait a chosen number of milliseconds before 2^32.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "CardProbe.h"
#include "platform/Deadline.h"

namespace {

std::atomic<std::uint32_t> g_shift{0};

}  // namespace

std::uint32_t plat::TickCount() noexcept { return GetTickCount() + g_shift.load(); }

namespace {

using namespace dpram;

// From now on the clock reads `ms` milliseconds before it wraps to 0.
void StartClockBeforeWrap(std::uint32_t ms) { g_shift = (0u - ms) - GetTickCount(); }

enum class Op { Channel, Counters };

struct WrapCase {
  const char* name;
  Op op;
  std::uint32_t beforeWrapMs;
  int cardSetsAfterMs;  // the card sets the semaphore after this long; -1: never
};

class WaitAcrossTheWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WaitAcrossTheWrap, EndsAsFarFromItsStartAsAnywhereElse) {
  const WrapCase c = GetParam();
  CardProbe card;
  FakeWindows w;
  w.AttachTo(card);
  const int semaphore = c.op == Op::Channel ? DPR_DATA_SEM : DPR_COUNTER_SEM;
  volatile std::uint8_t& sem = w.Cell(semaphore);
  w.Cell(c.op == Op::Channel ? DPR_CHANNELS : DPR_COUNTERS) = 0x34;
  const auto read = [&] {
    try {
      std::int32_t value = 0, c2 = 0, c3 = 0;
      if (c.op == Op::Channel) {
        value = card.ReadChannel(0);
      } else {
        card.ReadCounters(value, c2, c3);
      }
      return "value " + std::to_string(value);
    } catch (const EReadIFACE& e) {
      return e.Message();
    }
  };

  StartClockBeforeWrap(c.beforeWrapMs);
  const DWORD start = GetTickCount();  // the real clock, for the elapsed time
  std::thread cardSide([&] {
    if (c.cardSetsAfterMs < 0) return;
    Sleep(static_cast<DWORD>(c.cardSetsAfterMs));
    sem = 0xFF;
  });
  auto wait = std::async(std::launch::async, read);
  const bool ended = wait.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const DWORD elapsed = GetTickCount() - start;
  cardSide.join();
  if (!ended) sem = 0xFF;  // lets a wait that never ends by itself return
  const std::string result = wait.get();
  ASSERT_TRUE(ended) << "the wait did not end";
  if (c.cardSetsAfterMs < 0) {
    EXPECT_EQ(result, "DPRAM Read Timeout !!");
    EXPECT_GE(elapsed, 500u) << "timed out early";
  } else {
    EXPECT_EQ(result, "value 52");  // 0x34
  }
  EXPECT_EQ(sem, 0) << "the semaphore is handed back";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WaitAcrossTheWrap,
    ::testing::Values(WrapCase{"SilentChannel100msBefore", Op::Channel, 100, -1},
                      WrapCase{"SilentChannel501msBefore", Op::Channel, 501, -1},
                      WrapCase{"ChannelSetAfter200ms100msBefore", Op::Channel, 100, 200},
                      WrapCase{"SilentCounters100msBefore", Op::Counters, 100, -1}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

}  // namespace

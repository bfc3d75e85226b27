// Destroying a card object while threads wait in ReadLine and ReadAnswer:
// every waiter is released with EAbort, and the object is freed only after
// all have left it. The object lives in pages of its own that become
// inaccessible the moment it is freed, so a waiter that still touched it
// would fault.
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CardProbe.h"
#include "SimFixture.h"

namespace {

constexpr int kCard = 24;  // this program's card (see SimFixture.h)
constexpr auto kBound = std::chrono::seconds(10);

// A card object whose memory is made inaccessible, not reused, once freed.
struct GuardedCard : CardProbe {
  static void* operator new(std::size_t size) {
    void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  static void operator delete(void* p, std::size_t size) {
    DWORD old = 0;
    VirtualProtect(p, size, PAGE_NOACCESS, &old);
  }
};

enum class State { Closed, OpenPolling, OpenInterrupt };

struct DestroyCase {
  State state;
  int waiters;
};

std::string CaseName(const ::testing::TestParamInfo<DestroyCase>& info) {
  const char* state = info.param.state == State::Closed        ? "Closed"
                      : info.param.state == State::OpenPolling ? "OpenPolling"
                                                               : "OpenInterrupt";
  return std::string(state) + std::to_string(info.param.waiters) + "Waiters";
}

class DestroyWhileWaiting : public SimFixture, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyWhileWaiting, ReleasesEveryWaiterBeforeItFreesTheObject) {
  const DestroyCase c = GetParam();
  GuardedCard* card = new GuardedCard;
  if (c.state != State::Closed) {
    DrvXSim_SetIrqOffered(kCard, c.state == State::OpenInterrupt ? 1 : 0);
    UseCard(kCard);
    ASSERT_NO_THROW(card->Open(0, kCard));
  }
  card->FTimeout = 20000;

  // Waiter 0 awaits an answer, the others lines; each reports how it ended.
  std::vector<std::future<std::string>> outcomes;
  std::vector<std::thread> waiters;
  for (int i = 0; i < c.waiters; ++i) {
    std::promise<std::string> outcome;
    outcomes.push_back(outcome.get_future());
    waiters.emplace_back([card, i, outcome = std::move(outcome)]() mutable {
      std::string s;
      try {
        if (i == 0) {
          card->ReadAnswer(s);
        } else {
          card->ReadLine(s);
        }
        outcome.set_value("returned " + s);
      } catch (const EAbort&) {
        outcome.set_value("aborted");
      } catch (const std::exception& e) {
        outcome.set_value(e.what());
      }
    });
  }
  EXPECT_TRUE(Eventually([&] { return card->FReaders->Count() == c.waiters; }));
  Sleep(20);  // let them reach their waits

  auto destroyed = std::async(std::launch::async, [card] { delete card; });
  const bool destroyedInTime = destroyed.wait_for(kBound) == std::future_status::ready;
  bool allReleased = true;
  for (int i = 0; i < c.waiters; ++i) {
    if (outcomes[i].wait_for(kBound) != std::future_status::ready) {
      ADD_FAILURE() << "waiter " << i << " never released";
      allReleased = false;
      continue;
    }
    EXPECT_EQ(outcomes[i].get(), "aborted") << "waiter " << i;
  }
  // A waiter left behind waits on an object that is gone: let it be.
  for (std::thread& t : waiters) {
    if (allReleased) {
      t.join();
    } else {
      t.detach();
    }
  }
  EXPECT_TRUE(destroyedInTime);
}

INSTANTIATE_TEST_SUITE_P(Waiters, DestroyWhileWaiting,
                         ::testing::Values(DestroyCase{State::Closed, 1}, DestroyCase{State::Closed, 2},
                                           DestroyCase{State::Closed, 4}, DestroyCase{State::OpenPolling, 1},
                                           DestroyCase{State::OpenPolling, 2}, DestroyCase{State::OpenPolling, 4},
                                           DestroyCase{State::OpenInterrupt, 1}, DestroyCase{State::OpenInterrupt, 2},
                                           DestroyCase{State::OpenInterrupt, 4}),
                         CaseName);

}  // namespace

// What a card object may leave behind in this process: kernel handles,
// threads, mapped views, the card's named mutex and a connected simulated
// device. Counted before and after a run; any difference is a leak.
//
// Threads: each function may be called from any thread; CardMutexFree runs
// its probe on a thread of its own (a thread that holds a mutex would take it
// again and see it free), joined before it returns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace soak {

struct ResourceCount {
  long long handles = 0;
  long long threads = 0;
  long long mappedViews = 0;
};

// The counts now. The test framework's own per-thread state for the calling
// thread (a watcher thread and a handle, made at a thread's first failed
// expectation) is made before the first count, so it is never a leak.
ResourceCount CountResources();
// Counts again (for at most two seconds) until nothing exceeds `baseline`:
// a thread that has been told to end may take a moment to leave the list.
ResourceCount CountResourcesSettled(const ResourceCount& baseline);
// Sum of the increases from `before` to `after` (decreases count as 0).
long long Leaked(const ResourceCount& before, const ResourceCount& after);
std::string Describe(const ResourceCount& c);

// Growth a loop of `runs` open/destroy cycles may show without a leak. Locks
// of the runtime and the simulator that live for the whole program create
// their kernel objects (a semaphore or an event) on their first contention,
// which can come in any run, however long the warm-up; a leak of the card
// object grows by at least one with every run.
constexpr long long LazyAllowance(int runs) { return runs / 4; }

// True when another thread of this process can take the card's mutex at once
// (or no such mutex exists any more).
bool CardMutexFree(std::uint16_t card);

}  // namespace soak

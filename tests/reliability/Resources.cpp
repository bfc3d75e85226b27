// Resource counts of this process (see Resources.h).
#include "Resources.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdint>
#include <thread>

#include "platform/Deadline.h"
#include "platform/Handle.h"

namespace soak {

namespace {

long long CountThreads() {
  plat::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
    snapshot.release();
    return -1;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  long long count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  return count;
}

// Handle values that name an open handle. (GetProcessHandleCount reports 0
// under wine, so the handle table is probed instead: values are multiples of
// 4, handed out lowest first; the probe stops 1024 values past the last one.)
long long CountHandles() {
  long long count = 0;
  std::uintptr_t last = 0;
  for (std::uintptr_t value = 4; value < 0x40000 && value < last + 4096; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      last = value;
    }
  }
  return count;
}

long long CountMappedViews() {
  long long views = 0;
  const void* lastBase = nullptr;
  MEMORY_BASIC_INFORMATION info{};
  for (const char* p = nullptr; VirtualQuery(p, &info, sizeof info) == sizeof info;
       p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.Type == MEM_MAPPED && info.State == MEM_COMMIT && info.AllocationBase != lastBase) {
      ++views;
      lastBase = info.AllocationBase;
    }
    if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;  // wrapped
  }
  return views;
}

}  // namespace

ResourceCount CountResources() {
  // GoogleTest gives a thread its own state, and with it a watcher thread
  // and a handle that last as long as the thread, the first time that thread
  // fails an expectation or opens a trace. Opened here, before anything is
  // counted, the counting thread's share is in every count alike, so a
  // failure between two counts is no leak.
  { SCOPED_TRACE("counting resources"); }
  ResourceCount c;
  c.handles = CountHandles();
  c.threads = CountThreads();
  c.mappedViews = CountMappedViews();
  return c;
}

ResourceCount CountResourcesSettled(const ResourceCount& baseline) {
  const plat::Deadline limit(2000);
  ResourceCount c = CountResources();
  while (Leaked(baseline, c) > 0 && !limit.Expired()) {
    Sleep(20);
    c = CountResources();
  }
  return c;
}

long long Leaked(const ResourceCount& before, const ResourceCount& after) {
  auto up = [](long long b, long long a) { return a > b ? a - b : 0; };
  return up(before.handles, after.handles) + up(before.threads, after.threads) +
         up(before.mappedViews, after.mappedViews);
}

std::string Describe(const ResourceCount& c) {
  return "handles " + std::to_string(c.handles) + ", threads " + std::to_string(c.threads) + ", mapped views " +
         std::to_string(c.mappedViews);
}

bool CardMutexFree(std::uint16_t card) {
  const std::string name = "VornaPCI" + std::to_string(card);
  bool free = false;
  std::thread probe([&] {
    plat::UniqueHandle mutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    if (!mutex) {
      free = GetLastError() == ERROR_FILE_NOT_FOUND;
      return;
    }
    const DWORD r = WaitForSingleObject(mutex.get(), 0);
    free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex.get());
  });
  probe.join();
  return free;
}

}  // namespace soak

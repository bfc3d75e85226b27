// The pause timer with each way of coming by its timer: the system's
// high-resolution one, a system that refuses the flag, and one without
// CreateWaitableTimerExW. Whichever it is, a pause runs its full length
// unless one of its handles ends it, and a pause ended early leaves nothing
// behind that would cut the next one short.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Event.h"
#include "platform/PauseTimer.h"

namespace {

DWORD gFlagsAsked = 0;

// An older system: the function is there, the flag is not known.
HANDLE WINAPI RefuseHighResolution(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD flags, DWORD) {
  gFlagsAsked = flags;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

double NowMs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

enum class Creation { System, Refused, Absent };

plat::TPauseTimer Make(Creation creation) {
  switch (creation) {
    case Creation::System: return plat::TPauseTimer();
    case Creation::Refused: return plat::TPauseTimer(&RefuseHighResolution);
    case Creation::Absent: break;
  }
  return plat::TPauseTimer(nullptr);
}

std::string CreationName(const ::testing::TestParamInfo<Creation>& info) {
  switch (info.param) {
    case Creation::System: return "System";
    case Creation::Refused: return "Refused";
    case Creation::Absent: break;
  }
  return "Absent";
}

class PauseTimer : public ::testing::TestWithParam<Creation> {
protected:
  // A pause with none of its handles set: its full length, however it is timed.
  static void ExpectFullPause(plat::TPauseTimer& timer, DWORD pauseMs, const HANDLE* handles, DWORD count) {
    const double start = NowMs();
    EXPECT_EQ(timer.Wait(pauseMs, handles, count), static_cast<DWORD>(WAIT_TIMEOUT));
    // Far below would mean a timer due at once or in the wrong unit.
    EXPECT_GE(NowMs() - start, pauseMs * 0.7);
  }
};

TEST_P(PauseTimer, HighResolutionOnlyWhereTheSystemGrantsIt) {
  // The systems the suite runs on grant the flag.
  EXPECT_EQ(Make(GetParam()).HighResolution(), GetParam() == Creation::System);
}

TEST_P(PauseTimer, RunsItsLengthUnlessAHandleEndsIt) {
  plat::TPauseTimer timer = Make(GetParam());
  const plat::TEvent first, second;
  const HANDLE handles[2] = {first.Handle(), second.Handle()};
  ExpectFullPause(timer, 30, handles, 2);
  ExpectFullPause(timer, 30, nullptr, 0);
  EXPECT_EQ(timer.Wait(0, handles, 2), static_cast<DWORD>(WAIT_TIMEOUT));

  second.SetEvent();
  EXPECT_EQ(timer.Wait(60000, handles, 2), WAIT_OBJECT_0 + 1);
  first.SetEvent();
  EXPECT_EQ(timer.Wait(INFINITE, handles, 2), WAIT_OBJECT_0);
}

TEST_P(PauseTimer, APauseEndedEarlyDoesNotShortenTheNext) {
  plat::TPauseTimer timer = Make(GetParam());
  const plat::TEvent event;
  const HANDLE handles[1] = {event.Handle()};
  event.SetEvent();
  ASSERT_EQ(timer.Wait(5, handles, 1), WAIT_OBJECT_0);
  Sleep(30);  // the abandoned pause falls due meanwhile
  ExpectFullPause(timer, 40, handles, 1);
}

INSTANTIATE_TEST_SUITE_P(Creations, PauseTimer,
                         ::testing::Values(Creation::System, Creation::Refused, Creation::Absent), CreationName);

TEST(PauseTimerCreation, AsksForTheHighResolutionTimer) {
  gFlagsAsked = 0;
  EXPECT_FALSE(plat::TPauseTimer(&RefuseHighResolution).HighResolution());
  EXPECT_EQ(gFlagsAsked & 0x2, 0x2u);  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
}

TEST(PauseTimerCreation, TooManyHandlesFailWithoutWaiting) {
  plat::TPauseTimer timer;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
  EXPECT_EQ(timer.Wait(60000, handles, MAXIMUM_WAIT_OBJECTS), WAIT_FAILED);
}

}  // namespace

// The card object in a folder without DRVX40.DLL: every toolkit call answers
// 0, so set-up and opening fail with their first checks, and destruction of
// the half-open object is quiet.
#include <gtest/gtest.h>

#include <thread>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"

namespace {

TEST(WithoutToolkit, InstallFailsAtTheDriverAndOpenAtTheCheck) {
  drvx::LoadDriverX();
  ASSERT_EQ(drvx::DriverXLib, nullptr);
  TIFACE_PCIT setup;
  try {
    setup.SetupDriver(true);
    FAIL();
  } catch (const EInitIFACE& e) {
    EXPECT_EQ(e.Message(), "DriverX installation failed!!");
    EXPECT_EQ(e.Reason(), TInitReason::ToolkitMissing);
  }
  TIFACE_PCIT card;
  try {
    card.Open(0, 3);
    FAIL();
  } catch (const EInitIFACE& e) {
    EXPECT_EQ(e.Message(), "DriverX is not configured!!");
    EXPECT_EQ(e.Reason(), TInitReason::ToolkitMissing);
  }
  // Past the mutex: another thread cannot take it now.
  DWORD seen = 0;
  std::thread([&] {
    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, "VornaPCI3");
    seen = m ? WaitForSingleObject(m, 0) : WAIT_FAILED;
    if (m) CloseHandle(m);
  }).join();
  EXPECT_EQ(seen, static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace

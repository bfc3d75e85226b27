// The set-up flow against the simulated toolkit: success, each failing
// toolkit step, the commands that run only after success, and an existing
// driver file that is never overwritten.
#include "flow_fixture.h"

#include <cstring>

#include "simulator/include/DrvXSim.h"

namespace {

std::vector<std::string> RecordedCalls() {
  std::vector<std::string> calls;
  char line[256];
  for (int i = 0; DrvXSim_GetCall(i, line, sizeof(line)) >= 0; ++i) calls.emplace_back(line);
  return calls;
}

class SimulatedFlow : public SetupFlowTest {
protected:
  void SetUp() override {
    SetupFlowTest::SetUp();
    DrvXSim_ClearFailures();
    DrvXSim_ClearCalls();
    DrvXSim_SetDriverConfigured(0);
  }
};

TEST_F(SimulatedFlow, SuccessInstallsReportsAndRestartsTheService) {
  DeleteFileA(DestinationFile().c_str());
  const SetupState state = Run();

  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].text, "DriverX installation successful.");
  EXPECT_EQ(dialogs_[0].type, plat::DialogType::Information);

  EXPECT_EQ(RecordedCalls(), (std::vector<std::string>{"HwCopyDriver()", "HwConfigureDriver()",
                                                         "HwIsDriverConfigured()",
                                                         "HwConfigureDevice(\"VornaPCI\",ptr)"}));
  const std::string net = state.SystemDir + "net.exe";
  EXPECT_EQ(Commands(), (std::vector<std::pair<std::string, std::string>>{{net, "net stop driverx"},
                                                                          {net, "net start driverx"}}));
  EXPECT_EQ(ReadFile(DestinationFile()), ReadFile(state.AppDir + "Driverx.sys"));
  EXPECT_FALSE(ReadFile(DestinationFile()).empty());
  EXPECT_EQ(state.CardInterface, nullptr);  // freed by the flow
}

TEST_F(SimulatedFlow, DirectoriesEndInABackslash) {
  const SetupState state = Run();
  EXPECT_EQ(state.SystemDir, GetSystemDir());
  EXPECT_EQ(state.AppDir, GetAppDir());
  EXPECT_EQ(state.AppDir.back(), '\\');
}

TEST_F(SimulatedFlow, ExistingDriverFileIsLeftUnchanged) {
  WriteFile(DestinationFile(), "installed earlier");
  Run();
  EXPECT_EQ(ReadFile(DestinationFile()), "installed earlier");
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].type, plat::DialogType::Information);  // the copy's outcome does not count
  DeleteFileA(DestinationFile().c_str());
}

// Each failing step of the driver set-up shows the one failure message (the
// library is loaded, so without the second line) and runs no command.
class FailingStep : public SimulatedFlow, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingStep, ShowsTheFailureAndRunsNoCommand) {
  ASSERT_EQ(DrvXSim_SetFailure(GetParam(), 1), 1);
  Run();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].text, "DriverX installation failed !!");
  EXPECT_EQ(dialogs_[0].type, plat::DialogType::Error);
  EXPECT_TRUE(Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingStep,
                         ::testing::Values("HwConfigureDriver", "HwIsDriverConfigured", "HwConfigureDevice"));

TEST_F(SimulatedFlow, CopyDriverFailureDoesNotMatter) {
  ASSERT_EQ(DrvXSim_SetFailure("HwCopyDriver", 1), 1);
  Run();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].text, "DriverX installation successful.");
  EXPECT_EQ(Commands().size(), 2u);
}

}  // namespace

// The set-up program with its command line, in-process against the simulated
// toolkit: the exit code of each outcome with and without /quiet, no dialog
// in a quiet run, and the log of every step with the toolkit's own message.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "setup/SetupOptions.h"
#include "setup/SetupProgram.h"
#include "simulator/include/DrvXSim.h"

namespace {

class SetupProgramTest : public SetupFlowTest {
protected:
  // Each test starts with the driver not configured, no log and no driver file. The last matters
  // because the flow keeps an existing driver file, and the success case expects the log to say it
  // was copied.
  void SetUp() override {
    SetupFlowTest::SetUp();
    DrvXSim_ClearFailures();
    DrvXSim_SetDriverConfigured(0);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time from sharing a log.
    logPath_ = std::string(temp) + "vorna_setup_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(logPath_.c_str());
    DeleteFileA(DestinationFile().c_str());
  }
  void TearDown() override {
    DeleteFileA(logPath_.c_str());
    DeleteFileA(DestinationFile().c_str());
    SetupFlowTest::TearDown();
  }

  // Commands go to the recorder, which reports each as started with exit code 0, so no service is
  // really stopped or started.
  int RunWith(std::vector<std::wstring> args) { return RunSetupProgram(args, &RecordCommand); }
  std::wstring LogPath() const { return std::wstring(logPath_.begin(), logPath_.end()); }
  std::string Log() const { return ReadFile(logPath_); }

  std::string logPath_;
};

struct OutcomeCase {
  const char* name;
  const char* failing;  // the toolkit entry point made to fail, or null
  bool quiet;
  int code;
  // Fragments of the log, not whole lines; other text may stand between them.
  std::vector<std::string> logged;  // in this order
};

class Outcome : public SetupProgramTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, ExitCodeDialogsAndLog) {
  const OutcomeCase& c = GetParam();
  if (c.failing != nullptr) {
    ASSERT_EQ(DrvXSim_SetFailure(c.failing, 1), 1);
  }
  // The log comes before /quiet here, while kSucceeded expects "options: /quiet /log": the log
  // names the options in a fixed order, not as typed.
  std::vector<std::wstring> args{L"/log", LogPath()};
  if (c.quiet) args.push_back(L"/quiet");

  EXPECT_EQ(RunWith(args), c.code);
  EXPECT_EQ(dialogs_.size(), c.quiet ? 0u : 1u);
  const std::string log = Log();
  // The search for each part starts just behind the previous match, so the order is checked as
  // well. A part that occurs only earlier in the log counts as missing, and the assertion prints
  // the whole log.
  std::size_t at = 0;
  for (const std::string& part : c.logged) {
    const std::size_t found = log.find(part, at);
    ASSERT_NE(found, std::string::npos) << "\"" << part << "\" missing (or out of order) in:\n" << log;
    at = found + part.size();
  }
}

// The two net lines carry the exit code 0 that RecordCommand returns. The last part includes the
// line end, so that a longer number beginning with 0 would not match.
const std::vector<std::string> kSucceeded{
    "options: /quiet /log", "toolkit library: ", "system folder: ", "program folder: ",
    "Driverx.sys: copied", "driver set-up: done", "net stop driverx: exit code 0",
    "net start driverx: exit code 0", "outcome: DriverX installation successful.", "exit code: 0\r\n"};

// The same HwConfigureDevice failure appears twice: quiet it ends with 1603, interactive with 0,
// and the log names the failed step both times.
INSTANTIATE_TEST_SUITE_P(
    Table, Outcome,
    ::testing::Values(
        OutcomeCase{"QuietSuccess", nullptr, true, setup_exit::kSuccess, kSucceeded},
        OutcomeCase{"QuietDeviceClassRefused", "HwConfigureDevice", true, setup_exit::kFailure,
                    {"driver set-up: installing", "failed: VornaPCI Device configuration failed!!",
                     "outcome: DriverX installation failed !!\r\n", "exit code: 1603"}},
        OutcomeCase{"QuietDriverRefused", "HwConfigureDriver", true, setup_exit::kFailure,
                    {"failed: DriverX installation failed!!", "exit code: 1603"}},
        // without /quiet the outcome is the dialog's to tell
        OutcomeCase{"InteractiveFailure", "HwConfigureDevice", false, setup_exit::kSuccess,
                    {"options: /log", "failed: VornaPCI Device configuration failed!!", "exit code: 0"}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(SetupProgramTest, WithoutOptionsTheFlowRunsAsAlways) {
  EXPECT_EQ(RunWith({}), setup_exit::kSuccess);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].text, "DriverX installation successful.");
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(SetupProgramTest, RefusedArgumentsInstallNothing) {
  // SetUp runs once for all three command lines, so the commands and the toolkit calls are cleared
  // in each round. "/?" is no refusal: it ends with success, but must install nothing either.
  for (const auto& args : std::vector<std::vector<std::wstring>>{{L"/quiet", L"/silent"}, {L"/log"}, {L"/?"}}) {
    Commands().clear();
    DrvXSim_ClearCalls();
    const int code = RunWith(args);
    EXPECT_EQ(code, args[0] == L"/?" ? setup_exit::kSuccess : setup_exit::kBadArguments);
    EXPECT_TRUE(Commands().empty());
    char call[64];
    // A negative result means that there is no call at index 0. The buffer is printed only when
    // the expectation fails, that is, when a call was found and written into it.
    EXPECT_LT(DrvXSim_GetCall(0, call, sizeof call), 0) << "the toolkit was called: " << call;
  }
  EXPECT_TRUE(dialogs_.empty());  // the test's standard output takes the text
}

TEST_F(SetupProgramTest, ALogThatCannotBeWrittenStopsBeforeInstalling) {
  // Relies on drive Z: having no such folder. The log has to be opened before the first installing
  // step for this to stop in time.
  EXPECT_EQ(RunWith({L"/quiet", L"/log", L"Z:\\no\\such\\folder\\setup.log"}), setup_exit::kLogFailure);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(dialogs_.empty());
}

}  // namespace

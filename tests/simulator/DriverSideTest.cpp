// The driver side of the simulated toolkit: what the installer calls, the
// call record, failures on request and the state that outlives the process.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "SimTestSupport.h"

using simtest::Calls;
using simtest::Dx;
using simtest::FreshMachine;
using simtest::InstallerRecord;

namespace {

std::string StatePath() {
  char path[MAX_PATH];
  DrvXSim_StateFilePath(path, sizeof path);
  return path;
}

// A state file that does not exist yet gives an empty string, so the searches for a key such as
// Copied=1 then simply find nothing.
std::string ReadStateFile() {
  std::ifstream in(StatePath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes two upper-case digits for each byte, high half first. The installer record begins with
// the 32-bit value 104, whose bytes in memory are 68 00 00 00, so its text begins "68000000". The
// search for "Record=" relies on the state file using the same form.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

// Runs this test program again with only `filter`, `childMarker` set in its
// environment; returns the child's exit code.
DWORD RunSelf(const std::string& filter) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string command = "\"" + std::string(exe) + "\" --gtest_filter=" + filter;
  // The child gets a copy of this process's environment, so the marker has to be set before
  // CreateProcessA. It is removed straight afterwards, so that StateChild still skips itself when
  // this process reaches it in a full run.
  SetEnvironmentVariableA("SIMTEST_CHILD", "1");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("SIMTEST_CHILD", nullptr);
  // Both failure codes differ from 0, the value the caller expects: 0xFFFFFFFF when the child
  // never started, 0xFFFFFFFE when it did not end within 60 seconds.
  if (!started) return 0xFFFFFFFF;
  DWORD code = 0xFFFFFFFE;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Each test begins on a machine whose driver is not configured. Failures on request are cleared
// afterwards, so that one test's request cannot upset the next.
class DriverSide : public ::testing::Test {
protected:
  void SetUp() override { FreshMachine(false); }
  void TearDown() override { DrvXSim_ClearFailures(); }
};

TEST_F(DriverSide, InstallSequenceIsRecordedAndPersisted) {
  const std::vector<std::uint8_t> record = InstallerRecord();
  EXPECT_EQ(Dx().HwIsDriverConfigured(), 0);
  EXPECT_NE(Dx().HwCopyDriver(), 0);
  EXPECT_NE(Dx().HwConfigureDriver(), 0);
  EXPECT_NE(Dx().HwIsDriverConfigured(), 0);
  EXPECT_NE(Dx().HwConfigureDevice("VornaPCI", record.data()), 0);

  // The record lists the calls in order, the refused or negative ones too, and shows the record's
  // address only as "ptr", which keeps the expected text the same from run to run.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"HwIsDriverConfigured()", "HwCopyDriver()", "HwConfigureDriver()",
                                               "HwIsDriverConfigured()", "HwConfigureDevice(\"VornaPCI\",ptr)"}));
  // 104 bytes is the size of InstallerRecord(): 26 fields of 4 bytes.
  std::vector<std::uint8_t> kept(104);
  ASSERT_EQ(DrvXSim_LastConfigRecord(kept.data()), 1);
  EXPECT_EQ(kept, record);

  const std::string state = ReadStateFile();
  EXPECT_NE(state.find("Configured=1"), std::string::npos) << state;
  EXPECT_NE(state.find("Class=VornaPCI"), std::string::npos) << state;
  EXPECT_NE(state.find("Record=" + Hex(record)), std::string::npos) << state;

  // A later process finds the driver configured and the class registered.
  EXPECT_EQ(RunSelf("StateChild.SeesConfiguredDriver"), 0u);
}

// A plain TEST without the DriverSide fixture, because FreshMachine would delete the state file
// that the parent process has just left for it. Without the marker it skips itself, since nothing
// would have prepared that state.
TEST(StateChild, SeesConfiguredDriver) {
  if (std::getenv("SIMTEST_CHILD") == nullptr) GTEST_SKIP() << "runs as the child of InstallSequenceIsRecordedAndPersisted";
  EXPECT_NE(Dx().HwIsDriverConfigured(), 0);
  EXPECT_NE(Dx().HwStartDevice("VornaPCI0"), 0);
}

TEST_F(DriverSide, ClearedCallRecordStartsAgain) {
  Dx().HwCopyDriver();
  DrvXSim_ClearCalls();
  Dx().HwIsDriverConfigured();
  EXPECT_EQ(Calls(), std::vector<std::string>{"HwIsDriverConfigured()"});
}

TEST_F(DriverSide, DeviceClassNeedsConfiguredDriver) {
  // The record is a good one here, so the refusal can only come from the driver not being
  // configured.
  EXPECT_EQ(Dx().HwConfigureDevice("VornaPCI", InstallerRecord().data()), 0);
  EXPECT_EQ(Dx().HwConfigureDevice("VornaPCI", nullptr), 0);
  EXPECT_EQ(Dx().HwStartDevice("VornaPCI0"), 0);  // no class configured
}

TEST_F(DriverSide, UnknownFailureNameIsRefused) {
  // SetFailure answers 1 for an entry it knows and 0 for any other name. The failure armed by the
  // second call is lifted in TearDown.
  EXPECT_EQ(DrvXSim_SetFailure("HwNoSuchCall", 1), 0);
  EXPECT_EQ(DrvXSim_SetFailure("HwConfigureDriver", 1), 1);
}

// A failing call returns 0, is recorded, and leaves no effect behind.
struct FailureCase {
  // Serves three times: as the name given to SetFailure, as the start of the recorded call and as
  // the name of the test case.
  const char* entry;
  // May make preparing calls first, but the entry under test has to come last, because the test
  // looks at the last recorded call.
  std::function<std::int32_t()> call;
  // May call the toolkit itself and so add to the call record, which is why the test asks it only
  // after it has checked the record.
  std::function<bool()> effectVisible;
};

class DriverFailure : public DriverSide, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DriverFailure, FailsWithoutEffect) {
  const FailureCase& c = GetParam();
  ASSERT_EQ(DrvXSim_SetFailure(c.entry, 1), 1);
  DrvXSim_ClearCalls();
  EXPECT_EQ(c.call(), 0);
  ASSERT_FALSE(Calls().empty());
  // rfind with position 0 tries the start of the string only, so this is a "begins with" test. The
  // bracket keeps a longer name with the same beginning from passing.
  EXPECT_EQ(Calls().back().rfind(std::string(c.entry) + "(", 0), 0u) << Calls().back();
  EXPECT_FALSE(c.effectVisible());
  // The same call must now succeed and show its effect. This also proves that effectVisible can
  // see the effect at all; without it the EXPECT_FALSE above could pass for nothing.
  DrvXSim_SetFailure(c.entry, 0);
  EXPECT_NE(c.call(), 0);
  EXPECT_TRUE(c.effectVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DriverFailure,
    ::testing::Values(
        FailureCase{"HwConfigureDriver", [] { return Dx().HwConfigureDriver(); },
                    [] { return Dx().HwIsDriverConfigured() != 0; }},
        FailureCase{"HwCopyDriver", [] { return Dx().HwCopyDriver(); },
                    [] { return ReadStateFile().find("Copied=1") != std::string::npos; }},
        FailureCase{"HwConfigureDevice",
                    [] {
                      // Without a configured driver HwConfigureDevice returns 0 anyway, and the
                      // case would pass its first half for the wrong reason and fail its second.
                      DrvXSim_SetDriverConfigured(1);
                      return Dx().HwConfigureDevice("VornaPCI", InstallerRecord().data());
                    },
                    [] { return ReadStateFile().find("Class=VornaPCI") != std::string::npos; }},
        FailureCase{"HwStartDevice",
                    [] {
                      // Starting needs a configured driver and a registered class. Both are set up
                      // on each run of this call, and only HwStartDevice is made to fail.
                      DrvXSim_SetDriverConfigured(1);
                      Dx().HwConfigureDevice("VornaPCI", InstallerRecord().data());
                      return Dx().HwStartDevice("VornaPCI0");
                    },
                    [] { return Dx().HwIsDeviceRunning("VornaPCI0") != 0; }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.entry); });

}  // namespace

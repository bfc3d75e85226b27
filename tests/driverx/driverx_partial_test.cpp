// The binding against a library that exports only some entry points: those
// are called through, every other guarded function answers 0 or null. The
// library beside the program is found on older systems too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverx/DrvX_Dyn.h"
#include "kernel_imports.h"

namespace {

class PartialToolkit : public ::testing::Test {
protected:
  static void SetUpTestSuite() { drvx::LoadDriverX(); }
  static void TearDownTestSuite() { drvx::UnloadDriverX(); }
};

TEST_F(PartialToolkit, ExportedEntriesAreCalledThrough) {
  ASSERT_NE(drvx::DriverXLib, nullptr);
  EXPECT_EQ(drvx::HwIsDriverConfigured(), 7);
  EXPECT_EQ(drvx::HwStartDevice("VornaPCI0"), 11);
  EXPECT_EQ(drvx::HwStartDevice("VornaPCI1"), 0);
  EXPECT_NE(drvx::HwGetParentObject(5), nullptr);
  EXPECT_TRUE(drvx::IsEntryResolved("HwStartDevice"));
}

TEST_F(PartialToolkit, MissingEntriesAnswerZeroAndNull) {
  EXPECT_FALSE(drvx::IsEntryResolved("HwNewDevice"));
  EXPECT_FALSE(drvx::IsEntryResolved("HwGetResources"));
  EXPECT_EQ(drvx::HwConfigureDriver(), 0);
  EXPECT_EQ(drvx::HwNewDevice(nullptr), 0u);
  EXPECT_EQ(drvx::HwMapMemoryRange(1, 0, -1, 0), 0);
  EXPECT_EQ(drvx::HwGetMemoryRangePointer(1, 0), nullptr);
  drvx::HwDisableIsr(1);  // procedures do nothing
  drvx::HwDeleteDevice(1);
}

// Systems without SetDefaultDllDirectories, and without SetDllDirectoryA too.
class OlderSystem : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OlderSystem, LibraryBesideTheProgramIsLoaded) {
  const driverx_test::HiddenKernelEntries hidden(GetParam());
  ASSERT_TRUE(hidden.Installed());
  drvx::LoadDriverX();
  const bool loaded = drvx::DriverXLib != nullptr;
  const bool resolved = drvx::IsEntryResolved("HwStartDevice");
  drvx::UnloadDriverX();
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(resolved);
}

INSTANTIATE_TEST_SUITE_P(Systems, OlderSystem,
                         ::testing::Values(std::vector<std::string>{"SetDefaultDllDirectories"},
                                           std::vector<std::string>{"SetDefaultDllDirectories", "SetDllDirectoryA"}));

}  // namespace

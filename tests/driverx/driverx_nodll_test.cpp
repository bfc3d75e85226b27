// The binding where no DRVX40.DLL is beside the program: nothing binds, every
// guarded call answers 0 or null without raising, and a library planted in
// the current folder is never taken, also on a system without the library
// search functions (which the program does not import).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driverx/DrvX_Dyn.h"
#include "kernel_imports.h"
#include "support/TestSupport.h"

namespace {

TEST(BindingWithoutLibrary, EveryGuardedCallAnswersZeroOrNull) {
  drvx::LoadDriverX();
  EXPECT_EQ(drvx::DriverXLib, nullptr);
  EXPECT_FALSE(drvx::IsEntryResolved("HwNewDevice"));
  int record[26] = {};
  EXPECT_EQ(drvx::HwCopyDriver(), 0);
  EXPECT_EQ(drvx::HwConfigureDriver(), 0);
  EXPECT_EQ(drvx::HwIsDriverConfigured(), 0);
  EXPECT_EQ(drvx::HwConfigureDevice("VornaPCI", record), 0);
  EXPECT_EQ(drvx::HwStartDevice("VornaPCI0"), 0);
  EXPECT_EQ(drvx::HwNewDevice(nullptr), 0u);
  EXPECT_EQ(drvx::HwConnectDevice(1, "VornaPCI0"), 0);
  EXPECT_EQ(drvx::HwGetResources(1, record), 0);
  EXPECT_EQ(drvx::HwMapMemoryRange(1, 1, -1, 0), 0);
  EXPECT_EQ(drvx::HwGetMemoryRangePointer(1, 1), nullptr);
  EXPECT_EQ(drvx::HwConnectDeviceInterrupt(1), 0);
  EXPECT_EQ(drvx::HwEnableIsr(1, 0, 0), 0);
  EXPECT_EQ(drvx::HwGetParentObject(1), nullptr);
  EXPECT_EQ(drvx::HwDisconnectInterrupt(1), 0);
  EXPECT_EQ(drvx::HwUnmapMemoryRange(1, 0), 0);
  drvx::HwSetParentObject(1, record);
  drvx::HwDisableIsr(1);
  drvx::HwDisconnectDevice(1);
  drvx::HwDeleteDevice(1);
  drvx::UnloadDriverX();  // harmless without a library
}

// The ways of keeping the current folder out of the library search are
// looked up at run time: a static import of one the system lacks would keep
// the program from starting. The walk must see the binding's own lookup.
TEST(BindingImports, NoLibrarySearchFunctionIsImported) {
  std::vector<std::string> imported;
  driverx_test::ForEachImport([&](const char*, const char* function, driverx_test::ImportSlot*) {
    imported.emplace_back(function);
  });
  const auto has = [&](const char* name) {
    return std::find(imported.begin(), imported.end(), name) != imported.end();
  };
  ASSERT_TRUE(has("GetProcAddress"));
  EXPECT_FALSE(has("SetDllDirectoryA"));
  EXPECT_FALSE(has("SetDefaultDllDirectories"));
}

// A library planted in the current folder is never taken: on this system, and
// on one that has neither SetDefaultDllDirectories nor SetDllDirectoryA.
class PlantedLibrary : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PlantedLibrary, InTheCurrentFolderIsNotLoaded) {
  const driverx_test::HiddenKernelEntries hidden(GetParam());
  ASSERT_TRUE(hidden.Installed());
  // The partial stand-in library is built beside this folder; plant it in a
  // folder of its own and make that the current folder.
  const std::string source = test_support::ProgramDir() + "..\\partial\\DRVX40.DLL";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string planted = std::string(temp) + "vorna_planted_" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(planted.c_str(), nullptr));
  const std::string plantedDll = planted + "\\DRVX40.DLL";
  ASSERT_TRUE(CopyFileA(source.c_str(), plantedDll.c_str(), FALSE)) << source;
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));

  drvx::LoadDriverX();
  const HMODULE loaded = drvx::DriverXLib;
  drvx::UnloadDriverX();

  SetCurrentDirectoryA(previous);
  DeleteFileA(plantedDll.c_str());
  RemoveDirectoryA(planted.c_str());
  EXPECT_EQ(loaded, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Systems, PlantedLibrary,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"SetDefaultDllDirectories", "SetDllDirectoryA"}));

}  // namespace

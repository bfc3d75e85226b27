// vornapci.dll unloaded by the program while a card is open: the library
// must stay in the process, because its threads and the toolkit's interrupt
// callback still run its code for that card.
#include <gtest/gtest.h>

#include <windows.h>

#include "DrvXSim.h"
#include "vornapci.h"

namespace {

constexpr int kCard = 510;  // no other test program uses it

template <class Fn>
Fn Resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

TEST(Unload, FreeLibraryWithACardOpenLeavesTheLibraryServingIt) {
  ASSERT_EQ(DrvXSim_Reset(), 1);
  ASSERT_EQ(DrvXSim_SetCards("510"), 1);
  DrvXSim_SetIrqOffered(kCard, 1);  // the toolkit's interrupt thread calls into the library
  HMODULE dll = LoadLibraryA("vornapci.dll");
  ASSERT_NE(dll, nullptr);
  const auto install = Resolve<int(VPCI_CALL*)(void)>(dll, "vpci_install_driver");
  const auto open = Resolve<int(VPCI_CALL*)(uint32_t, vpci_handle*)>(dll, "vpci_open");
  ASSERT_NE(install, nullptr);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(install(), VPCI_OK);
  vpci_handle handle = VPCI_INVALID_HANDLE;
  ASSERT_EQ(open(kCard, &handle), VPCI_OK);

  FreeLibrary(dll);
  EXPECT_NE(GetModuleHandleA("vornapci.dll"), nullptr) << "the library was unloaded under its open card";
  // The card's next lines reach the library's code; had it been unloaded,
  // this would end the process.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(DrvXSim_PostLine(kCard, "MSG after\r", 10), 1);
  Sleep(300);
  EXPECT_EQ(DrvXSim_PendingLines(kCard), 0) << "the lines were not taken in";
}

}  // namespace

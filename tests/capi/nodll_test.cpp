// The C interface without the driver toolkit: this test runs from a folder
// that holds vornapci.dll but no DRVX40.DLL.
#include <gtest/gtest.h>

#include <string>

#include "vornapci.h"

TEST(WithoutToolkit, EveryToolkitCallSaysTheToolkitIsMissing) {
  vpci_handle handle = 0x1234;
  EXPECT_EQ(vpci_open(0, &handle), VPCI_ERROR_NO_TOOLKIT);
  EXPECT_EQ(handle, VPCI_INVALID_HANDLE);
  EXPECT_NE(std::string(vpci_last_error()).find("DRVX40.DLL not found"), std::string::npos) << vpci_last_error();
  EXPECT_EQ(vpci_check_driver(), VPCI_ERROR_NO_TOOLKIT);
  EXPECT_EQ(vpci_install_driver(), VPCI_ERROR_NO_TOOLKIT);
}

// The set-up flow where no toolkit library is beside the program: the copy is
// still made, no command runs, and the failure names the missing library.
#include "flow_fixture.h"

namespace {

TEST_F(SetupFlowTest, MissingLibraryIsReportedWithItsSecondLine) {
  ASSERT_EQ(drvx::DriverXLib, nullptr);
  DeleteFileA(DestinationFile().c_str());
  const SetupState state = Run();

  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].text, "DriverX installation failed !!\rUnable to load DRVX40.DLL.");
  EXPECT_EQ(dialogs_[0].type, plat::DialogType::Error);
  EXPECT_TRUE(Commands().empty());
  // The copy of the driver file came before the failing step.
  EXPECT_EQ(ReadFile(DestinationFile()), ReadFile(state.AppDir + "Driverx.sys"));
  DeleteFileA(DestinationFile().c_str());
}

}  // namespace

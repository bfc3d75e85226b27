// SetupDriver against the simulated toolkit: the calls it makes for install
// and check, each failing step with its message, and the device-configuration
// record's bytes.
#include <cstdint>
#include <cstring>

#include "SimFixture.h"
#include "iface/If_PCIt.h"

namespace {

using Calls_t = std::vector<std::string>;

// Each Run builds its own TIFACE_PCIT, so what a test compares is the simulator's call log and not
// state left in an earlier object.
class SetupDriver : public SimFixture {
protected:
  // Runs SetupDriver on a fresh object and returns the message ("" if none)
  // and the reason (Other when none).
  static std::string Run(bool install, TInitReason* reason = nullptr) {
    TIFACE_PCIT card;
    try {
      card.SetupDriver(install);
    } catch (const EInitIFACE& e) {
      // Written only when SetupDriver throws, so a caller must preset the variable to the value it
      // expects for success.
      if (reason != nullptr) *reason = e.Reason();
      return e.Message();
    }
    // Reached only without an EInitIFACE; any other exception type passes through and fails the
    // test.
    return "";
  }
};

TEST_F(SetupDriver, CreatingAndFreeingAnObjectCallsNothing) {
  { TIFACE_PCIT card; }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SetupDriver, InstallCopiesConfiguresChecksAndRegistersTheDeviceClass) {
  EXPECT_EQ(Run(true), "");
  EXPECT_EQ(Calls(), (Calls_t{"HwCopyDriver()", "HwConfigureDriver()", "HwIsDriverConfigured()",
                              "HwConfigureDevice(\"VornaPCI\",ptr)"}));
}

TEST_F(SetupDriver, CheckAsksOnlyWhetherTheDriverIsConfigured) {
  EXPECT_EQ(Run(false), "");
  EXPECT_EQ(Calls(), (Calls_t{"HwIsDriverConfigured()"}));
  // Empties the log so that the second comparison sees the second Run alone.
  DrvXSim_ClearCalls();
  ASSERT_EQ(DrvXSim_SetDriverConfigured(0), 1);
  EXPECT_EQ(Run(false), "DriverX is not configured!!");
  EXPECT_EQ(Calls(), (Calls_t{"HwIsDriverConfigured()"}));
}

struct FailCase {
  const char* entry;
  const char* message;
  // Counts the failing call too: HwConfigureDriver is the second call of an install, so its
  // failure leaves 2.
  std::size_t callsMade;
  TInitReason reason;
};

class SetupDriverFails : public SetupDriver, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SetupDriverFails, StopsAtTheFailingStep) {
  const FailCase c = GetParam();
  ASSERT_EQ(DrvXSim_SetFailure(c.entry, 1), 1);
  // The HwCopyDriver case throws nothing, so this preset is what its reason is compared with.
  TInitReason reason = TInitReason::Other;
  EXPECT_EQ(Run(true, &reason), c.message);
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(Calls().size(), c.callsMade);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SetupDriverFails,
    ::testing::Values(FailCase{"HwCopyDriver", "", 4, TInitReason::Other},  // its result does not count
                      FailCase{"HwConfigureDriver", "DriverX installation failed!!", 2, TInitReason::Other},
                      FailCase{"HwIsDriverConfigured", "DriverX is not configured!!", 3, TInitReason::NotConfigured},
                      FailCase{"HwConfigureDevice", "VornaPCI Device configuration failed!!", 4, TInitReason::Other}));

TEST_F(SetupDriver, RecordHoldsEveryFieldTheSameOnEachCall) {
  const std::uint32_t kAll = 0xFFFFFFFFu;
  // 26 fields of 4 bytes make the 104 bytes of the record, which is also the value of its first
  // field.
  const std::uint32_t expected[26] = {104, kAll, 5, 0, kAll, 0, 0, kAll, 0, 6, 2, 0, kAll,
                                      0,   0,    kAll, 0x110A, 0x2104, kAll, 2, 0, 0x20002, 0, kAll, 1, 0};
  for (int call = 0; call < 2; ++call) {
    std::uint8_t bytes[104];
    // A nonzero fill keeps bytes that were never written from passing as the many fields expected
    // to be 0.
    std::memset(bytes, 0xCC, sizeof bytes);
    EXPECT_EQ(Run(true), "");
    ASSERT_EQ(DrvXSim_LastConfigRecord(bytes), 1);
    for (int f = 0; f < 26; ++f) {
      // Fields are read as little-endian: bytes 64 to 67 hold 0A 11 00 00, giving 0x110A for field
      // 16. The top byte is cast first because 0xFF shifted by 24 does not fit a signed int.
      const std::uint32_t v = bytes[4 * f] | bytes[4 * f + 1] << 8 | bytes[4 * f + 2] << 16 |
                              static_cast<std::uint32_t>(bytes[4 * f + 3]) << 24;
      EXPECT_EQ(v, expected[f]) << "field " << f << " of call " << call;
    }
  }
}

}  // namespace

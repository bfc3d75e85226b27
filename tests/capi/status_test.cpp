// Which status code each failure of the card library becomes, for the
// failures that no real cause reaches through the C interface on the
// simulated card (a failed cell write, faults inside the library) as well
// as for those that the C cases reach.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "capi/Status.h"
#include "capi/vornapci.h"
#include "iface/if_Ger.h"

namespace {

struct Mapping {
  const char* name;
  std::function<void()> raise;
  int status;
  const char* message;
};

class FailureOfTest : public ::testing::TestWithParam<Mapping> {};

TEST_P(FailureOfTest, GivesTheCodeAndKeepsTheText) {
  std::exception_ptr error;
  try {
    GetParam().raise();
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  const capi::Failure failure = capi::FailureOf(error);
  EXPECT_STREQ(capi::StatusName(failure.status), capi::StatusName(GetParam().status));
  EXPECT_EQ(failure.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, FailureOfTest,
    ::testing::Values(
        Mapping{"Abort", [] { throw EAbort(); }, VPCI_ERROR_ABORTED, "Operation aborted"},
        Mapping{"LineTimeout", [] { throw ETimeoutIFACE("Timeout read RS232 !"); }, VPCI_ERROR_TIMEOUT,
                "Timeout read RS232 !"},
        Mapping{"BlockTimeout", [] { throw ETimeoutIFACE("DPRAM Read Timeout !!"); }, VPCI_ERROR_TIMEOUT,
                "DPRAM Read Timeout !!"},
        // Told by its kind, not its words: a read failure with a time-out's text stays a read failure.
        Mapping{"ReadErrorWithATimeoutText", [] { throw EReadIFACE("Timeout read RS232 !"); }, VPCI_ERROR_READ,
                "Timeout read RS232 !"},
        Mapping{"ReadError", [] { throw EReadIFACE("PCI read error!!"); }, VPCI_ERROR_READ, "PCI read error!!"},
        Mapping{"WriteError", [] { throw EWriteIFACE("PCI write error!!"); }, VPCI_ERROR_WRITE, "PCI write error!!"},
        Mapping{"InitError", [] { throw EInitIFACE("Unable to connect to PITA-2!!"); }, VPCI_ERROR_INIT,
                "Unable to connect to PITA-2!!"},
        Mapping{"DriverNotConfigured",
                [] { throw EInitIFACE("DriverX is not configured!!", TInitReason::NotConfigured); }, VPCI_ERROR_INIT,
                "DriverX is not configured!! (run VornaSetup.exe first to install the driver; with the simulator, "
                "DRVXSIM_CONFIGURED=1 will do for a demo)"},
        Mapping{"OutOfMemory", [] { throw std::bad_alloc(); }, VPCI_ERROR_INTERNAL, "Out of memory"},
        Mapping{"StandardException", [] { throw std::logic_error("broken"); }, VPCI_ERROR_INTERNAL,
                "Internal error: broken"},
        Mapping{"AnythingElse", [] { throw 42; }, VPCI_ERROR_INTERNAL, "Internal error: an unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

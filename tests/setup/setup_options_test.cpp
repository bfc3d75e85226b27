// The set-up program's command line: what is taken, and what is refused with
// which reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/SetupOptions.h"

namespace {

// For a refused command line only quiet and error are compared; help and logPath matter only when
// ok is true.
struct OptionsCase {
  std::vector<std::wstring> args;
  bool ok;
  bool quiet;
  bool help;
  std::wstring logPath;  // empty: no /log
  std::string error;     // a part of the refusal
};

class SetupOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(SetupOptionsTest, TakesOrRefuses) {
  const OptionsCase& c = GetParam();
  SetupOptions options;
  // Every accepted row but "/?" expects help to be false, so a parser that only ever sets the
  // flag, without resetting it, fails here.
  options.help = true;  // nothing is left over from before
  std::string error;
  ASSERT_EQ(ParseSetupOptions(c.args, options, error), c.ok) << error;
  // Compared for refusals too: {"/log", "/quiet"} is refused because of the file name, yet quiet
  // must come out true, while {"/q"} must leave it false.
  EXPECT_EQ(options.quiet, c.quiet);
  if (c.ok) {
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.log, !c.logPath.empty());
    EXPECT_EQ(options.logPath, c.logPath);
  } else {
    // A substring search, so a row gives only the telling part of the message and the wording
    // around it may change.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Option names match in any letter case and order, but only as whole words: "/q" and "/quietly"
// are unknown. The row with 100 letters x expects the message to show the argument cut short,
// ending in three dots and the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupOptionsTest,
    ::testing::Values(
        OptionsCase{{}, true, false, false, L"", ""},
        OptionsCase{{L"/quiet"}, true, true, false, L"", ""},
        OptionsCase{{L"/QUIET", L"/Log", L"C:\\logs\\setup log.txt"}, true, true, false, L"C:\\logs\\setup log.txt",
                    ""},
        OptionsCase{{L"/log", L"setup.log", L"/quiet"}, true, true, false, L"setup.log", ""},
        OptionsCase{{L"/?"}, true, false, true, L"", ""},
        // a file name is taken as it stands, even one that reads like a command
        OptionsCase{{L"/log", L"net stop driverx & del x"}, true, false, false, L"net stop driverx & del x", ""},
        OptionsCase{{L"/log"}, false, false, false, L"", "/log needs a file name"},
        OptionsCase{{L"/log", L""}, false, false, false, L"", "/log needs a file name"},
        OptionsCase{{L"/log", L"/quiet"}, false, true, false, L"", "must not begin with /"},
        OptionsCase{{L"/quiet", L"/quiet"}, false, true, false, L"", "/quiet is given twice"},
        OptionsCase{{L"/log", L"a", L"/log", L"b"}, false, false, false, L"", "/log is given twice"},
        OptionsCase{{L"/q"}, false, false, false, L"", "unknown argument \"/q\""},
        OptionsCase{{L"/quiet", L"-quiet"}, false, true, false, L"", "unknown argument \"-quiet\""},
        OptionsCase{{L"/quietly"}, false, false, false, L"", "unknown argument"},
        OptionsCase{{L"setup.log"}, false, false, false, L"", "unknown argument \"setup.log\""},
        OptionsCase{{std::wstring(100, L'x')}, false, false, false, L"", std::string(64, 'x') + "...\""}));

}  // namespace

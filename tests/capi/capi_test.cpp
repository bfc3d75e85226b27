// Runs the C interface's C test cases (capi_cases.h) as GoogleTest cases: the
// exchange cases in both service modes, the error table and the close and
// callback cases.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <tuple>

#include "DrvXSim.h"
#include "capi_cases.h"

namespace {

// Turns four tables of C functions into parameterised tests: a test gets an index into its table,
// runs the function found there and checks the result on the C++ side. The exchange and fault
// tables run twice, with mode 0 for polling and 1 for interrupt, while the close table runs with
// mode 0. A case reports through its return value, 0 for a pass, and through text shown on a
// failure. Two plain tests then cover the status codes and the last-error message of a thread.
std::string CaseName(const char* name) { return name; }

class ExchangeFromC : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(ExchangeFromC, Passes) {
  const capi_case& c = capi_exchange_cases[std::get<0>(GetParam())];
  capi_report report{};
  EXPECT_EQ(c.run(std::get<1>(GetParam()), &report), 0) << report.text;
}

// Each index is paired with both modes, so the nine exchange cases make 18 tests. The count is a
// constant of a C file and has its value before any C++ initialiser runs.
INSTANTIATE_TEST_SUITE_P(Cases, ExchangeFromC,
                         ::testing::Combine(::testing::Range<std::size_t>(0, capi_exchange_case_count),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                           // CaseName makes a std::string, without which the + would have two
                           // character pointers to add. Index 0 with mode 1 gives
                           // ServiceMode_Interrupt.
                           return CaseName(capi_exchange_cases[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) != 0 ? "_Interrupt" : "_Polling");
                         });

class ErrorFromC : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ErrorFromC, ReachedThroughItsCause) {
  const capi_error_case& c = capi_error_cases[GetParam()];
  char message[1024] = "";
  const int status = c.provoke(message, sizeof message);
  // Ends the test here, because after a failed set-up neither the status nor the message tells
  // anything about the call under test.
  ASSERT_NE(status, CAPI_SETUP_FAILED) << "the case's set-up or its follow-up checks failed";
  EXPECT_STREQ(vpci_status_name(status), vpci_status_name(c.expected));
  // Success needs a comparison of its own: its message part is empty, and strstr finds an empty
  // string in any message.
  if (c.expected == VPCI_OK) {
    EXPECT_STREQ(message, "") << "a call that succeeded leaves no message";
  } else {
    EXPECT_NE(std::strstr(message, c.message_part), nullptr) << "message: \"" << message << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorFromC, ::testing::Range<std::size_t>(0, capi_error_case_count),
                         [](const auto& info) { return CaseName(capi_error_cases[info.param].name); });

class CloseFromC : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CloseFromC, Passes) {
  const capi_case& c = capi_close_cases[GetParam()];
  capi_report report{};
  EXPECT_EQ(c.run(0, &report), 0) << report.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseFromC, ::testing::Range<std::size_t>(0, capi_close_case_count),
                         [](const auto& info) { return CaseName(capi_close_cases[info.param].name); });

class FaultFromC : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(FaultFromC, StaysMended) {
  const capi_case& c = capi_fault_cases[std::get<0>(GetParam())];
  capi_report report{};
  EXPECT_EQ(c.run(std::get<1>(GetParam()), &report), 0) << report.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultFromC,
                         ::testing::Combine(::testing::Range<std::size_t>(0, capi_fault_case_count),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                           return CaseName(capi_fault_cases[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) != 0 ? "_Interrupt" : "_Polling");
                         });

// The status codes are fixed: renumbering one breaks every compiled caller.
TEST(StatusCodes, KeepTheirValuesAndNames) {
  struct Code {
    int value;
    int expected;
    const char* name;
  };
  const Code codes[] = {
      {VPCI_OK, 0, "VPCI_OK"},
      {VPCI_ERROR_ARGUMENT, -1, "VPCI_ERROR_ARGUMENT"},
      {VPCI_ERROR_HANDLE, -2, "VPCI_ERROR_HANDLE"},
      {VPCI_ERROR_BUFFER_TOO_SMALL, -3, "VPCI_ERROR_BUFFER_TOO_SMALL"},
      {VPCI_ERROR_TIMEOUT, -4, "VPCI_ERROR_TIMEOUT"},
      {VPCI_ERROR_ABORTED, -5, "VPCI_ERROR_ABORTED"},
      {VPCI_ERROR_INIT, -6, "VPCI_ERROR_INIT"},
      {VPCI_ERROR_READ, -7, "VPCI_ERROR_READ"},
      {VPCI_ERROR_WRITE, -8, "VPCI_ERROR_WRITE"},
      {VPCI_ERROR_NO_TOOLKIT, -9, "VPCI_ERROR_NO_TOOLKIT"},
      {VPCI_ERROR_INTERNAL, -10, "VPCI_ERROR_INTERNAL"},
      {VPCI_ERROR_ALREADY_OPEN, -11, "VPCI_ERROR_ALREADY_OPEN"},
  };
  for (const Code& code : codes) {
    EXPECT_EQ(code.value, code.expected) << code.name;
    EXPECT_STREQ(vpci_status_name(code.value), code.name);
    // The fallback text marks an unknown code, so a code that has no text of its own fails here.
    EXPECT_STRNE(vpci_status_text(code.value), "unknown status code") << code.name;
  }
  // -12 lies one below the last code and 1 above VPCI_OK, so both ends must take the fallback.
  EXPECT_STREQ(vpci_status_name(-12), "VPCI_ERROR_UNKNOWN");
  EXPECT_STREQ(vpci_status_text(1), "unknown status code");
}

TEST(LastError, BelongsToItsThreadAndIsEmptyAfterSuccess) {
  EXPECT_EQ(vpci_write_line(VPCI_INVALID_HANDLE, "?ver\r"), VPCI_ERROR_HANDLE);
  // Copied, so that the text can be compared after the other thread has made its calls.
  const std::string mine = vpci_last_error();
  std::string other;
  std::thread([&] {
    // Read before this thread calls anything else: the main thread's error must not show here. The
    // close that follows succeeds and must leave the main thread's message alone.
    other = vpci_last_error();
    vpci_close(VPCI_INVALID_HANDLE);
  }).join();
  EXPECT_NE(mine.find("is not open"), std::string::npos) << mine;
  EXPECT_EQ(other, "");
  EXPECT_STREQ(vpci_last_error(), mine.c_str());
  EXPECT_EQ(vpci_close(VPCI_INVALID_HANDLE), VPCI_OK);
  EXPECT_STREQ(vpci_last_error(), "");
}

}  // namespace

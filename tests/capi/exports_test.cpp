// vornapci.dll as other languages' FFIs load it: LoadLibrary, then
// GetProcAddress by plain name for every function the header declares, and
// calls through pointers of the stated convention. The header's list and the
// .def's list of exports must agree.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "vornapci.h"

namespace {

// A file that can't be opened gives an empty string and no error, so a wrong path shows up only
// later, as an empty set of names. Inside this namespace the name hides the Win32 ReadFile.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name that matches `pattern` (its first group) in `text`.
std::set<std::string> Names(const std::string& text, const std::regex& pattern) {
  std::set<std::string> names;
  // The default-constructed iterator marks the end of the matches. The set drops repeats and
  // sorts, so two lists compare equal whatever order their files use. The iterator keeps
  // references into `text` and `pattern`, so both must outlive the loop.
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

std::set<std::string> HeaderNames() {
  // [^;(]* may cross line breaks but stops at ";" or "(", so a match can't run from one
  // declaration into the next. "VPCI_API int VPCI_CALL vpci_close(" gives vpci_close; a pointer
  // type written "(VPCI_CALL*" gives nothing. One space is required between VPCI_CALL and the
  // name.
  return Names(ReadFile(VORNAPCI_HEADER), std::regex(R"(VPCI_API [^;(]*VPCI_CALL (vpci_\w+)\()"));
}

class ExportsTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the bodies can use dll_ without a
  // check. TearDown still runs after it, hence the null test there.
  void SetUp() override { ASSERT_NE(dll_, nullptr) << "vornapci.dll not found beside the test"; }
  void TearDown() override {
    if (dll_ != nullptr) FreeLibrary(dll_);
  }
  // GoogleTest builds a new fixture for each test, so the library is loaded before SetUp and
  // released again once per test.
  HMODULE dll_ = LoadLibraryA("vornapci.dll");
};

TEST_F(ExportsTest, HeaderAndDefNameTheSameFunctions) {
  const std::set<std::string> header = HeaderNames();
  // The multiline flag lets ^ and $ match at each line, not just at the ends of the text. The name
  // ends at "@" because \w excludes it: an indented "vpci_close@4" gives vpci_close. A line with
  // anything but white space after the digits is not counted, and its name then shows as a
  // difference.
  const std::set<std::string> def = Names(ReadFile(VORNAPCI_DEF), std::regex(R"(^\s+(vpci_\w+)@\d+\s*$)",
                                                                             std::regex::multiline));
  // Two empty sets would compare equal, so this floor catches an unreadable file or a pattern that
  // no longer matches. It is a lower bound only; the call table in the last test names 35
  // functions.
  EXPECT_GE(header.size(), 29u);
  EXPECT_EQ(header, def);
}

TEST_F(ExportsTest, EveryDeclaredFunctionResolvesByItsPlainName) {
  for (const std::string& name : HeaderNames()) {
    // A non-fatal check, so one run reports every missing name.
    EXPECT_NE(GetProcAddress(dll_, name.c_str()), nullptr) << name;
  }
  // GetProcAddress compares the whole string, so this finds only an export that carries the
  // suffix. The 8 is the size of vpci_open's arguments on 32-bit Windows: 4 bytes for the uint32_t
  // and 4 for the pointer.
  EXPECT_EQ(GetProcAddress(dll_, "vpci_open@8"), nullptr) << "exports must not carry decorations";
}

// A resolved entry as a pointer of its own type (through the generic code
// pointer type, which casts to any function pointer).
template <class Fn>
Fn As(FARPROC f) {
  // Nothing compares Fn with the function behind the address. A wrong parameter list or convention
  // still compiles and goes wrong only in the call, so each Fn must be kept in step with the
  // header.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}

// Pointer types in the header's convention.
using NoArgs = int(VPCI_CALL*)(void);
using OnHandle = int(VPCI_CALL*)(vpci_handle);
using HandleU32 = int(VPCI_CALL*)(vpci_handle, uint32_t);
using HandleU32Out = int(VPCI_CALL*)(vpci_handle, uint32_t*);
using HandleText = int(VPCI_CALL*)(vpci_handle, const char*);
using LineOut = int(VPCI_CALL*)(vpci_handle, char*, uint32_t, uint32_t*);
using Query = int(VPCI_CALL*)(vpci_handle, const char*, char*, uint32_t, uint32_t*);
using LineOutTimed = int(VPCI_CALL*)(vpci_handle, char*, uint32_t, uint32_t*, uint32_t);
using QueryTimed = int(VPCI_CALL*)(vpci_handle, const char*, char*, uint32_t, uint32_t*, uint32_t);
using Words = int(VPCI_CALL*)(vpci_handle, uint16_t*, uint16_t*, uint16_t*);
using Counters = int(VPCI_CALL*)(vpci_handle, uint32_t*, uint32_t*, uint32_t*);

// One call per function through its pointer: on a handle that is not open,
// each must refuse with VPCI_ERROR_HANDLE (and the stack must survive the
// callee's clean-up of its arguments, call after call).
TEST_F(ExportsTest, CallsThroughPointersOfTheStatedConvention) {
  // The calls below capture these buffers by reference, so they must live as long as the table.
  // Only the returned status is checked, not what is written here.
  char line[VPCI_LINE_BUFFER_SIZE];
  uint32_t u32 = 0, c2 = 0, c3 = 0;
  uint16_t u16 = 0, s2 = 0, s3 = 0;
  // No call in this test is expected to open a handle, so this value stays one that is not open.
  const vpci_handle none = 0x00ABC001u;
  struct Case {
    const char* name;
    // Each lambda casts the address to its own type and reduces the result to an int, so functions
    // of different signatures fit one table. Those returning text give 0 for the expected result
    // and 1 otherwise.
    std::function<int(FARPROC)> call;
    int expected;
  };
  const Case cases[] = {
      {"vpci_close", [&](FARPROC f) { return As<OnHandle>(f)(none); }, VPCI_ERROR_HANDLE},
      {"vpci_abort", [&](FARPROC f) { return As<OnHandle>(f)(none); }, VPCI_ERROR_HANDLE},
      {"vpci_clear_input", [&](FARPROC f) { return As<OnHandle>(f)(none); }, VPCI_ERROR_HANDLE},
      {"vpci_reset", [&](FARPROC f) { return As<OnHandle>(f)(none); }, VPCI_ERROR_HANDLE},
      {"vpci_write_line", [&](FARPROC f) { return As<HandleText>(f)(none, "?ver\r"); }, VPCI_ERROR_HANDLE},
      {"vpci_read_line", [&](FARPROC f) { return As<LineOut>(f)(none, line, sizeof line, &u32); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_answer", [&](FARPROC f) { return As<LineOut>(f)(none, line, sizeof line, &u32); },
       VPCI_ERROR_HANDLE},
      {"vpci_query", [&](FARPROC f) { return As<Query>(f)(none, "?ver\r", line, sizeof line, &u32); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_line_timeout", [&](FARPROC f) { return As<LineOutTimed>(f)(none, line, sizeof line, &u32, 0); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_answer_timeout",
       [&](FARPROC f) { return As<LineOutTimed>(f)(none, line, sizeof line, &u32, 0); }, VPCI_ERROR_HANDLE},
      {"vpci_query_timeout",
       [&](FARPROC f) { return As<QueryTimed>(f)(none, "?ver\r", line, sizeof line, &u32, 0); },
       VPCI_ERROR_HANDLE},
      {"vpci_set_timeout", [&](FARPROC f) { return As<HandleU32>(f)(none, 5); }, VPCI_ERROR_HANDLE},
      {"vpci_get_timeout", [&](FARPROC f) { return As<HandleU32Out>(f)(none, &u32); }, VPCI_ERROR_HANDLE},
      {"vpci_set_poll_interval", [&](FARPROC f) { return As<HandleU32>(f)(none, 5); }, VPCI_ERROR_HANDLE},
      {"vpci_get_poll_interval", [&](FARPROC f) { return As<HandleU32Out>(f)(none, &u32); },
       VPCI_ERROR_HANDLE},
      {"vpci_set_priority",
       [&](FARPROC f) { return As<int(VPCI_CALL*)(vpci_handle, int32_t)>(f)(none, 0); },
       VPCI_ERROR_HANDLE},
      {"vpci_set_trace_callback",
       [&](FARPROC f) {
         return As<int(VPCI_CALL*)(vpci_handle, vpci_trace_callback, void*)>(f)(none, nullptr, nullptr);
       },
       VPCI_ERROR_HANDLE},
      {"vpci_set_wake_handle",
       [&](FARPROC f) {
         return As<int(VPCI_CALL*)(vpci_handle, void*, vpci_wake_callback, void*)>(f)(none, nullptr,
                                                                                                    nullptr, nullptr);
       },
       VPCI_ERROR_HANDLE},
      {"vpci_read_digital_inputs",
       [&](FARPROC f) { return As<int(VPCI_CALL*)(vpci_handle, uint16_t*)>(f)(none, &u16); },
       VPCI_ERROR_HANDLE},
      {"vpci_write_digital_outputs",
       [&](FARPROC f) { return As<int(VPCI_CALL*)(vpci_handle, uint16_t)>(f)(none, 1); },
       VPCI_ERROR_HANDLE},
      {"vpci_set_digital_output",
       [&](FARPROC f) { return As<int(VPCI_CALL*)(vpci_handle, uint32_t, uint32_t)>(f)(none, 1, 1); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_channel",
       [&](FARPROC f) { return As<int(VPCI_CALL*)(vpci_handle, uint32_t, uint16_t*)>(f)(none, 1, &u16); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_status_words", [&](FARPROC f) { return As<Words>(f)(none, &u16, &s2, &s3); },
       VPCI_ERROR_HANDLE},
      {"vpci_read_counters", [&](FARPROC f) { return As<Counters>(f)(none, &u32, &c2, &c3); },
       VPCI_ERROR_HANDLE},
      {"vpci_open", [&](FARPROC f) { return As<int(VPCI_CALL*)(uint32_t, vpci_handle*)>(f)(0, nullptr); },
       VPCI_ERROR_ARGUMENT},
      {"vpci_open_ex",
       [&](FARPROC f) {
         // There is no handle argument to refuse here, so the null pointers must bring the
         // argument error instead.
         return As<int(VPCI_CALL*)(uint32_t, const vpci_open_options*, vpci_handle*)>(f)(0, nullptr, nullptr);
       },
       VPCI_ERROR_ARGUMENT},
      {"vpci_get_service", [&](FARPROC f) { return As<HandleU32Out>(f)(none, &u32); }, VPCI_ERROR_HANDLE},
      {"vpci_list_cards",
       [&](FARPROC f) {
         return As<int(VPCI_CALL*)(uint32_t, uint32_t*, uint32_t*, uint32_t, uint32_t*)>(f)(0, nullptr, nullptr, 0,
                                                                                             nullptr);
       },
       VPCI_ERROR_ARGUMENT},
      {"vpci_version", [&](FARPROC f) { return static_cast<int>(As<uint32_t(VPCI_CALL*)(void)>(f)()); },
       VPCI_VERSION},
      {"vpci_status_name",
       [&](FARPROC f) {
         // The std::string makes == compare characters; two const char* would compare addresses.
         return std::string(As<const char*(VPCI_CALL*)(int)>(f)(VPCI_ERROR_TIMEOUT)) ==
                        "VPCI_ERROR_TIMEOUT" ? 0 : 1;
       },
       0},
      {"vpci_status_text",
       [&](FARPROC f) { return std::string(As<const char*(VPCI_CALL*)(int)>(f)(VPCI_OK)) == "success" ? 0 : 1; },
       0},
      {"vpci_version_string",
       [&](FARPROC f) {
         // The macro was fixed when this test was compiled, so a DLL that reports another version
         // string fails here.
         return std::string(As<const char*(VPCI_CALL*)(void)>(f)()) == VPCI_VERSION_STRING ? 0 : 1;
       },
       0},
      {"vpci_last_error",
       [&](FARPROC f) { return As<const char*(VPCI_CALL*)(void)>(f)() != nullptr ? 0 : 1; }, 0},
  };
  std::set<std::string> called;
  // The simulated toolkit beside the test: installing configures the driver.
  const Case setup[] = {
      {"vpci_install_driver", [&](FARPROC f) { return As<NoArgs>(f)(); }, VPCI_OK},
      {"vpci_check_driver", [&](FARPROC f) { return As<NoArgs>(f)(); }, VPCI_OK},
  };
  // These run once and in order, before the table, because the check is expected to succeed only
  // after the install.
  for (const Case& c : setup) {
    const FARPROC f = GetProcAddress(dll_, c.name);
    // Fatal, since the next line would call through a null pointer.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(c.call(f), c.expected) << c.name;
    called.insert(c.name);
  }
  for (const Case& c : cases) {
    const FARPROC f = GetProcAddress(dll_, c.name);
    ASSERT_NE(f, nullptr) << c.name;
    // Three rounds must give the same result, so a refused call may not change the answer to the
    // next one.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(c.call(f), c.expected) << c.name;
    called.insert(c.name);
  }
  // Equality works both ways: a function added to the header without a row fails, and so does a
  // row whose function has left the header. A name is recorded even when its result was wrong, so
  // this reports coverage alone.
  EXPECT_EQ(called, HeaderNames()) << "a declared function has no call in this table";
}

}  // namespace

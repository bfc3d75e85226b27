// RegisterCursors filling the screen's cursor table: from the program's own
// resources, over cursors already registered, and from a resource DLL that
// lacks "ZoomCross". The table is process state: each test empties the four
// ids before and after. Main thread only.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Application.h"
#include "platform/Screen.h"
#include "utils/Cursors.h"

namespace {

struct CursorName {
  int id;
  const char* name;
};

const CursorName kIds[] = {
    {crArrowWait, "ArrowWait"},
    {crZoomCross, "ZoomCross"},
    {crHandMove, "HandMove"},
    {crClickRot, "ClickRot"},
};

// Owns a loaded DLL.
struct Library {
  HMODULE module = nullptr;
  explicit Library(const std::string& path) : module(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

std::string BesideProgram(const char* file) {
  std::string path = plat::ProgramFileName();
  return path.substr(0, path.find_last_of('\\') + 1) + file;
}

class RegisterCursorsTest : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const CursorName& r : kIds) plat::Screen().Cursors.Set(r.id, nullptr);
  }
  static HCURSOR Registered(int id) { return plat::Screen().Cursors.Get(id); }
  const HCURSOR systemArrow_ = LoadCursor(nullptr, IDC_ARROW);
};

TEST_F(RegisterCursorsTest, FillsTheFourIdsFromTheProgram) {
  RegisterCursors();
  const HMODULE program = GetModuleHandleA(nullptr);
  for (const auto& r : kIds) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(Registered(r.id), nullptr);
    EXPECT_EQ(Registered(r.id), LoadCursorA(program, r.name));
  }
  EXPECT_NE(Registered(crArrowWait), Registered(crClickRot));
}

TEST_F(RegisterCursorsTest, ReplacesACursorAlreadyUnderAnId) {
  ASSERT_NE(systemArrow_, nullptr);
  plat::Screen().Cursors.Set(crHandMove, systemArrow_);
  RegisterCursors();
  EXPECT_EQ(Registered(crHandMove), LoadCursorA(GetModuleHandleA(nullptr), "HandMove"));
  EXPECT_NE(Registered(crHandMove), systemArrow_);
}

TEST_F(RegisterCursorsTest, MissingResourceLeavesOnlyItsIdEmpty) {
  Library dll(BesideProgram("vorna_three_cursors.dll"));
  ASSERT_NE(dll.module, nullptr) << "error " << GetLastError();
  for (const auto& r : kIds) plat::Screen().Cursors.Set(r.id, systemArrow_);

  RegisterCursors(dll.module);

  EXPECT_EQ(Registered(crZoomCross), nullptr);
  for (int id : {crArrowWait, crHandMove, crClickRot}) {
    SCOPED_TRACE(id);
    const char* name = kIds[id - crArrowWait].name;
    ASSERT_NE(Registered(id), nullptr);
    EXPECT_EQ(Registered(id), LoadCursorA(dll.module, name));
    EXPECT_NE(Registered(id), LoadCursorA(GetModuleHandleA(nullptr), name));
  }
  Clear();  // before the DLL, whose cursors these are, goes away
}

}  // namespace

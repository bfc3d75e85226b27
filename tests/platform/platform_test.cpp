// The platform layer's own rules: the file search's attribute filter, the
// deadline's meaning of 0 and of "no limit", ANSI upper-casing, the
// replaceable message dialog, and the handle owner's single close.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/AnsiString.h"
#include "platform/Deadline.h"
#include "platform/Dialogs.h"
#include "platform/Event.h"
#include "platform/FileSearch.h"
#include "platform/Handle.h"
#include "platform/Screen.h"

namespace {

// A fresh folder under the temporary directory, removed with its entries.
class TempFolder {
public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // GetTempPathA's result ends in a backslash, so the name is appended directly. The process id
    // keeps programs running at once apart; tests within one program reuse the same folder name in
    // turn, once the destructor has removed it.
    path_ = std::string(base) + "vorna_platform_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // Newest entries come first, so anything made inside a directory goes before that directory.
    // The attributes are reset because a read-only entry cannot be deleted, and RemoveDirectoryA
    // fails on a plain file, which then falls to DeleteFileA.
    for (const std::string& name : made_) {
      SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!RemoveDirectoryA(name.c_str())) DeleteFileA(name.c_str());
    }
    RemoveDirectoryA(path_.c_str());
  }
  std::string MakeDir(const std::string& name, DWORD attributes = 0) {
    const std::string full = path_ + "\\" + name;
    CreateDirectoryA(full.c_str(), nullptr);
    if (attributes != 0) SetFileAttributesA(full.c_str(), attributes);
    made_.insert(made_.begin(), full);
    return full;
  }
  std::string MakeFile(const std::string& name, DWORD attributes = 0) {
    const std::string full = path_ + "\\" + name;
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file is opened with no sharing: while this handle stayed open, the destructor's
    // DeleteFileA would fail.
    CloseHandle(h);
    if (attributes != 0) SetFileAttributesA(full.c_str(), attributes);
    made_.insert(made_.begin(), full);
    return full;
  }

private:
  std::string path_;
  std::vector<std::string> made_;
};

TEST(FileSearch, DirectoryFilterAdmitsDirectoriesAndFilesButSkipsHiddenAndSystem) {
  TempFolder folder;
  struct Case {
    std::string path;
    bool found;
  } cases[] = {
      {folder.MakeDir("Plain Directory"), true},
      {folder.MakeFile("plain.txt"), true},
      {folder.MakeDir("HiddenDir", FILE_ATTRIBUTE_HIDDEN), false},
      {folder.MakeFile("system.bin", FILE_ATTRIBUTE_SYSTEM), false},
      {folder.MakeDir("ReadOnlyDir", FILE_ATTRIBUTE_READONLY), true},
  };
  for (const Case& c : cases) {
    plat::FileSearch search(c.path, plat::faDirectory);
    EXPECT_EQ(search.Found(), c.found) << c.path;
  }
  // The same hidden directory as in the third case, so the index relies on the table's order.
  // Being found here shows that the miss above came from the filter and not from a missing entry.
  plat::FileSearch hiddenAsked(cases[2].path, plat::faDirectory | plat::faHidden);
  EXPECT_TRUE(hiddenAsked.Found());
}

TEST(FileSearch, ReportsTheNameAsStoredOnDisk) {
  TempFolder folder;
  const std::string dir = folder.MakeDir("Mixed Case Name");
  // The lookup ignores case, so the upper-cased path still matches; a search that echoed its
  // argument would return MIXED CASE NAME and fail.
  plat::FileSearch search(plat::AnsiUpperCase(dir), plat::faDirectory);
  ASSERT_TRUE(search.Found());
  EXPECT_EQ(search.Name(), "Mixed Case Name");
}

TEST(Deadline, ZeroHasExpiredAndInfiniteNeverDoes) {
  EXPECT_TRUE(plat::Deadline(0).Expired());
  EXPECT_EQ(plat::Deadline(0).RemainingMs(), 0u);
  EXPECT_EQ(plat::Deadline::Infinite().RemainingMs(), INFINITE);
  const plat::Deadline d(60000);
  EXPECT_FALSE(d.Expired());
  // Holds while less than a second passes between construction and this read: after 200 ms, 59800
  // are left.
  EXPECT_GT(d.RemainingMs(), 59000u);
  EXPECT_LE(d.RemainingMs(), 60000u);
}

TEST(Deadline, RunsOutWhileWaiting) {
  const plat::Deadline d(30);
  // Nothing sets the event, so the wait is a plain sleep for the time left. The loop covers a wait
  // that returns slightly early, and the check after it demands 0, not an unsigned value wrapped
  // below zero.
  plat::TEvent never;
  while (!d.Expired()) never.WaitFor(d.RemainingMs());
  EXPECT_EQ(d.RemainingMs(), 0u);
}

TEST(AnsiUpperCase, UpperCasesAsciiAndLeavesTheRest) {
  EXPECT_EQ(plat::AnsiUpperCase("c:\\program files\\"), "C:\\PROGRAM FILES\\");
  EXPECT_EQ(plat::AnsiUpperCase(""), "");
  EXPECT_EQ(plat::AnsiUpperCase("123-_\\"), "123-_\\");
}

TEST(MessageDlg, AReplacementReceivesTextAndTypeAndCanBeUndone) {
  std::string seenText;
  // Starts as a type other than the one sent, so the comparison below cannot pass unless the
  // handler ran.
  plat::DialogType seenType = plat::DialogType::Information;
  // The handler holds references to this test's locals, so it must be taken out again before they
  // go; putting back the previous handler below does that.
  plat::MessageDlgHandler previous = plat::SetMessageDlgHandler([&](const std::string& text, plat::DialogType type) {
    seenText = text;
    seenType = type;
  });
  plat::MessageDlg("line one\rline two", plat::DialogType::Error);
  EXPECT_EQ(seenText, "line one\rline two");
  EXPECT_EQ(seenType, plat::DialogType::Error);
  EXPECT_FALSE(previous);  // the real dialog was in place
  EXPECT_TRUE(plat::SetMessageDlgHandler(std::move(previous)));  // hands back the replacement
  EXPECT_STREQ(plat::DialogTitle(plat::DialogType::Information), "Informationen");
  EXPECT_STREQ(plat::DialogTitle(plat::DialogType::Error), "Fehler");
}

TEST(TEvent, AutoResetEventReleasesOneWaitAndClears) {
  plat::TEvent e;
  EXPECT_EQ(e.WaitFor(0), static_cast<DWORD>(WAIT_TIMEOUT));
  e.SetEvent();
  EXPECT_EQ(e.WaitFor(0), WAIT_OBJECT_0);
  EXPECT_EQ(e.WaitFor(0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(UniqueHandle, ClosesOnceAndHandsOverOnMove) {
  HANDLE raw = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  plat::UniqueHandle a(raw);
  plat::UniqueHandle b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), raw);
  b.reset();
  DWORD flags = 0;
  // Asked straight after the reset, because Windows may give a closed handle's value to the next
  // object opened.
  EXPECT_FALSE(GetHandleInformation(raw, &flags));  // closed
}

TEST(CursorTable, SetReplacesAndNullEmpties) {
  plat::CursorTable table;
  // These are shared system cursors that need no DestroyCursor, so replacing or emptying an entry
  // leaks nothing.
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  table.Set(101, arrow);
  table.Set(101, cross);
  EXPECT_EQ(table.Get(101), cross);
  table.Set(101, nullptr);
  EXPECT_EQ(table.Get(101), nullptr);
  EXPECT_EQ(table.Get(999), nullptr);
}

}  // namespace

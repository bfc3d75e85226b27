// The set-up program's path helpers: the string rules as tables of cases (the
// program file's folder and absolute paths among them), and ExpandLongPath
// against real folders (long names from short ones, a hidden folder ending
// the walk, a drive root, a rejected path, a drive-relative one).
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "utils/PathUtils.h"

namespace {

// Runs tables of inputs and expected results through the string helpers, then tries ExpandLongPath
// on folders that exist on disk, and last asks for the system and program folders. Each table
// suite is a fixture class, one TEST_P body and an instantiation, so a new case needs only a new
// row. The disk tests share LongPathTree, which creates a root folder before each test and removes
// every folder registered through Make afterwards.
struct EditCase {
  std::string in;
  std::string out;
};
// GoogleTest finds this overload through the namespace of the argument's type, so it must stay
// beside EditCase; a failing row is then reported by its input.
void PrintTo(const EditCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class AddBackslashCases : public ::testing::TestWithParam<EditCase> {};
TEST_P(AddBackslashCases, Apply) {
  std::string s = GetParam().in;
  AddBackslash(s);
  EXPECT_EQ(s, GetParam().out);
}
// One backslash is added only where none ends the text: two at the end stay two, and empty text
// stays empty rather than becoming a root.
INSTANTIATE_TEST_SUITE_P(Table, AddBackslashCases,
                         ::testing::Values(EditCase{"", ""}, EditCase{"C:", "C:\\"}, EditCase{"C:\\", "C:\\"},
                                           EditCase{"C:\\dir", "C:\\dir\\"}, EditCase{"x\\\\", "x\\\\"}));

class RemoveBackslashCases : public ::testing::TestWithParam<EditCase> {};
TEST_P(RemoveBackslashCases, Apply) {
  std::string s = GetParam().in;
  RemoveBackslash(s);
  EXPECT_EQ(s, GetParam().out);
}
// Texts of three characters keep their backslash, be it a drive root, "ab\" or three backslashes;
// the five characters of "C:\a\" lose theirs.
INSTANTIATE_TEST_SUITE_P(Table, RemoveBackslashCases,
                         ::testing::Values(EditCase{"C:\\", "C:\\"}, EditCase{"C:\\a\\", "C:\\a"},
                                           EditCase{"\\\\\\", "\\\\\\"}, EditCase{"ab\\", "ab\\"},
                                           EditCase{"C:\\dir", "C:\\dir"}, EditCase{"", ""}));

struct ValidCase {
  std::string path;
  bool valid;
};
// Cut to 40 characters because two rows hold paths of about two thousand.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << '"' << c.path.substr(0, 40) << '"'; }
class IsValidDirPathCases : public ::testing::TestWithParam<ValidCase> {};
TEST_P(IsValidDirPathCases, Apply) { EXPECT_EQ(IsValidDirPath(GetParam().path), GetParam().valid) << GetParam().path; }

// "C:" and the closing backslash make three characters, so n = 2048 gets 2045 letters; n must be
// at least 3, or the unsigned subtraction wraps.
std::string DrivePathOfLength(std::size_t n) { return "C:" + std::string(n - 3, 'a') + "\\"; }

// The length limit is inclusive: 2048 passes, 2049 does not. "C:dir\" passes here although
// IsAbsolutePath refuses it, so a valid path is not necessarily absolute.
INSTANTIATE_TEST_SUITE_P(
    Table, IsValidDirPathCases,
    ::testing::Values(ValidCase{"C:", false}, ValidCase{"C:\\", true}, ValidCase{"C:\\dir\\", true},
                      ValidCase{DrivePathOfLength(2048), true}, ValidCase{DrivePathOfLength(2049), false},
                      ValidCase{"C:\\dir", false}, ValidCase{"C:\\d*r\\", false}, ValidCase{"C:\\d?r\\", false},
                      ValidCase{"\\\\server\\share\\", true}, ValidCase{"\\dir\\sub\\", false},
                      ValidCase{"dir\\sub\\", false}, ValidCase{"C:dir\\", true}));

// The folder of a program file as the system may report its path: a "\\?\"
// prefix removed, and the cut made at the last backslash, never at the colon
// of an alternate data stream.
class ProgramDirPartCases : public ::testing::TestWithParam<EditCase> {};
TEST_P(ProgramDirPartCases, Apply) { EXPECT_EQ(ProgramDirPart(GetParam().in), GetParam().out) << GetParam().in; }
// The UNC marker is matched in either case and gives way to two backslashes. A name with no
// backslash at all, such as "C:VornaSetup.exe", yields an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramDirPartCases,
    ::testing::Values(EditCase{"C:\\Setup\\VornaSetup.exe", "C:\\Setup\\"},
                      EditCase{"\\\\?\\C:\\Setup\\VornaSetup.exe", "C:\\Setup\\"},
                      EditCase{"\\\\?\\C:\\VornaSetup.exe", "C:\\"},
                      EditCase{"\\\\?\\UNC\\server\\share\\VornaSetup.exe", "\\\\server\\share\\"},
                      EditCase{"\\\\?\\unc\\server\\share\\dir\\VornaSetup.exe", "\\\\server\\share\\dir\\"},
                      EditCase{"\\\\server\\share\\VornaSetup.exe", "\\\\server\\share\\"},
                      EditCase{"C:\\Setup\\notes.txt:VornaSetup.exe", "C:\\Setup\\"},
                      EditCase{"\\\\?\\C:\\Setup\\notes.txt:VornaSetup.exe", "C:\\Setup\\"},
                      EditCase{"C:VornaSetup.exe", ""}, EditCase{"", ""}));

class IsAbsolutePathCases : public ::testing::TestWithParam<ValidCase> {};
TEST_P(IsAbsolutePathCases, Apply) { EXPECT_EQ(IsAbsolutePath(GetParam().path), GetParam().valid) << GetParam().path; }
// ValidCase is reused, its flag meaning "absolute" here: a drive letter and colon count only when
// a backslash follows.
INSTANTIATE_TEST_SUITE_P(Table, IsAbsolutePathCases,
                         ::testing::Values(ValidCase{"C:\\", true}, ValidCase{"C:\\Setup\\", true},
                                           ValidCase{"\\\\server\\share\\", true}, ValidCase{"", false},
                                           ValidCase{"Setup\\", false}, ValidCase{"C:Setup\\", false},
                                           ValidCase{"\\Setup\\", false}, ValidCase{"C:", false}));

// A folder tree under the temporary directory, removed afterwards.
class LongPathTree : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    // The inner call fills temp and returns its length, and the string copies it, so temp can then
    // be overwritten with the long form. The tests compare against root_, which therefore must not
    // hold short names.
    GetLongPathNameA(std::string(temp, GetTempPathA(MAX_PATH, temp)).c_str(), temp, MAX_PATH);
    root_ = std::string(temp) + "Vorna Long Folder " + std::to_string(GetCurrentProcessId());
    Make(root_);
  }
  void TearDown() override {
    // Newest first, because RemoveDirectoryA takes only empty folders and Make is called for
    // parents before children.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(it->c_str());
    }
  }
  std::string Make(const std::string& path) {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    made_.push_back(path);
    return path;
  }
  static std::string Short(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return std::string(buffer, n);
  }
  std::string root_;
  std::vector<std::string> made_;
};

TEST_F(LongPathTree, ShortNamesComeBackLongWithTheDriveUpperCased) {
  const std::string deep = Make(root_ + "\\Second Long Name");
  std::string asked = Short(deep) + "\\";
  // Compared before the drive letter is lowered; afterwards the letter alone could make the two
  // differ and hide a volume without short names.
  ASSERT_NE(asked, deep + "\\") << "the file system gave no short name";
  asked[0] = static_cast<char>(tolower(asked[0]));
  std::string expected = deep + "\\";
  expected[0] = static_cast<char>(toupper(expected[0]));
  EXPECT_EQ(ExpandLongPath(asked), expected);
}

TEST_F(LongPathTree, HiddenFolderEndsTheWalkUnchanged) {
  const std::string hidden = Make(root_ + "\\HiddenPart");
  const std::string inner = Make(hidden + "\\Inner Long Name");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  std::string asked = Short(root_) + "\\HiddenPart\\" + "Inner Long Name\\";
  // The lower-case letter must survive in the result: it shows that the walk, going from the last
  // folder towards the root, stopped before the drive.
  asked[0] = static_cast<char>(tolower(asked[0]));
  // The inner folder is expanded; the hidden one and all before it stay as asked.
  EXPECT_EQ(ExpandLongPath(asked), Short(root_).replace(0, 1, 1, asked[0]) + "\\HiddenPart\\Inner Long Name\\");
}

TEST_F(LongPathTree, MissingComponentEndsTheWalk) {
  const std::string asked = root_ + "\\does not exist\\";
  EXPECT_EQ(ExpandLongPath(asked), asked);
}

TEST(ExpandLongPath, DriveRootComesBackUpperCased) {
  EXPECT_EQ(ExpandLongPath("c:\\"), "C:\\");
}

TEST(ExpandLongPath, RejectedPathGivesEmpty) {
  EXPECT_EQ(ExpandLongPath("C:\\no trailing backslash"), "");
  EXPECT_EQ(ExpandLongPath("C:\\wild*\\"), "");
}

TEST_F(LongPathTree, DriveRelativePathReturns) {
  // "X:name\" names a folder relative to the current folder of drive X.
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
  Make(root_ + "\\Relative Target");
  // Drive and colon without a backslash, in lower case: the result takes its case from the disk
  // and carries no drive.
  const std::string asked = root_.substr(0, 2) + "relative target\\";
  const std::string result = ExpandLongPath(asked);
  // Restored before the check and before TearDown, as Windows does not remove a folder that is a
  // process's current one.
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(result, "Relative Target\\");
}

TEST(SystemAndAppDir, EndInABackslashAndExist) {
  const std::string system = GetSystemDir();
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(system.back(), '\\');
  EXPECT_NE(GetFileAttributesA((system + "kernel32.dll").c_str()), INVALID_FILE_ATTRIBUTES);

  const std::string app = GetAppDir();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '\\');
  EXPECT_TRUE(app[0] >= 'A' && app[0] <= 'Z') << app;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string selfPath(self);
  // Case is ignored because the two paths may spell it differently; the + 1 keeps the backslash in
  // the expected folder.
  EXPECT_EQ(lstrcmpiA(app.c_str(), selfPath.substr(0, selfPath.find_last_of('\\') + 1).c_str()), 0);
}

}  // namespace

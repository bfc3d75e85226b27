// The four cursors as the test program carries them among its own resources
// (linked from vorna_cursor_resources): loadable, 32 x 32 monochrome with
// both masks and their hotspots, one image of 308 bytes each, the language
// tags, and inverting pixels in "ClickRot" alone. Main thread only.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "utils/Cursors.h"

namespace {

struct CursorCase {
  const char* name;
  int id;
  DWORD hotspotX;
  DWORD hotspotY;
  WORD language;
  bool inverts;
};

constexpr WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

const CursorCase kCases[] = {
    {"ArrowWait", crArrowWait, 0, 0, kNeutral, false},
    {"ZoomCross", crZoomCross, 15, 15, kNeutral, false},
    {"HandMove", crHandMove, 7, 1, kNeutral, false},
    {"ClickRot", crClickRot, 8, 8, kGerman, true},
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// The bitmaps GetIconInfo hands out belong to the caller.
struct IconBitmaps {
  ICONINFO info{};
  ~IconBitmaps() {
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  }
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) {
  reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
  return TRUE;
}

// A resource's bytes, or empty when it is missing.
std::vector<BYTE> ResourceBytes(LPCSTR type, LPCSTR name, WORD language) {
  const HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceExA(module, type, name, language);
  if (found == nullptr) return {};
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  return std::vector<BYTE>(data, data + SizeofResource(module, found));
}

class CursorResource : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorResource, LoadsAsMonochrome32x32WithItsHotspot) {
  const CursorCase& c = GetParam();
  HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), c.name);
  ASSERT_NE(cursor, nullptr);

  IconBitmaps bitmaps;
  ASSERT_TRUE(GetIconInfo(cursor, &bitmaps.info));
  EXPECT_FALSE(bitmaps.info.fIcon);
  EXPECT_EQ(bitmaps.info.xHotspot, c.hotspotX);
  EXPECT_EQ(bitmaps.info.yHotspot, c.hotspotY);
  // A monochrome cursor has no colour bitmap: its image mask and its
  // transparency mask are stacked in one mask bitmap of double height.
  EXPECT_EQ(bitmaps.info.hbmColor, nullptr);
  BITMAP mask{};
  ASSERT_NE(GetObjectA(bitmaps.info.hbmMask, sizeof mask, &mask), 0);
  EXPECT_EQ(mask.bmWidth, 32);
  EXPECT_EQ(mask.bmHeight, 64);
  EXPECT_EQ(mask.bmBitsPixel, 1);
}

TEST_P(CursorResource, IsStoredUnderItsLanguageOnly) {
  const CursorCase& c = GetParam();
  std::vector<WORD> languages;
  EnumResourceLanguagesA(GetModuleHandleA(nullptr), RT_GROUP_CURSOR, c.name, CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::vector<WORD>{c.language});
  EXPECT_NE(FindResourceExA(GetModuleHandleA(nullptr), RT_GROUP_CURSOR, c.name, c.language),
            nullptr);
}

TEST_P(CursorResource, HasOneImageOf308BytesWithBothMasks) {
  const CursorCase& c = GetParam();
  std::vector<BYTE> group = ResourceBytes(RT_GROUP_CURSOR, c.name, c.language);
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, sizeof count);
  EXPECT_EQ(count, 1);
  const int imageId = LookupIconIdFromDirectoryEx(group.data(), FALSE, 32, 32, LR_DEFAULTCOLOR);
  ASSERT_NE(imageId, 0);

  // The image: hotspot (two words), header, two-entry palette, image mask,
  // transparency mask; both masks 32 rows of 4 bytes, bottom-up.
  std::vector<BYTE> image = ResourceBytes(RT_CURSOR, MAKEINTRESOURCEA(imageId), c.language);
  ASSERT_EQ(image.size(), 308u);
  WORD hotspot[2];
  std::memcpy(hotspot, image.data(), sizeof hotspot);
  EXPECT_EQ(hotspot[0], c.hotspotX);
  EXPECT_EQ(hotspot[1], c.hotspotY);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data() + 4, sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);
  EXPECT_EQ(header.biBitCount, 1);
  const BYTE* palette = image.data() + 4 + sizeof header;
  const BYTE blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(palette, blackWhite, sizeof blackWhite), 0);

  const BYTE* xorMask = palette + 8;
  const BYTE* andMask = xorMask + 128;
  int inverting = 0;
  int opaque = 0;
  for (int i = 0; i < 128; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool image = (xorMask[i] >> bit) & 1;
      const bool transparent = (andMask[i] >> bit) & 1;
      inverting += image && transparent;
      opaque += !transparent;
    }
  }
  EXPECT_EQ(inverting > 0, c.inverts) << inverting << " inverting pixels";
  EXPECT_GT(opaque, 0) << "a cursor with nothing drawn";
  // The hotspot lies on a drawn pixel (row counted from the bottom).
  const int row = 31 - static_cast<int>(c.hotspotY);
  const int byte = row * 4 + static_cast<int>(c.hotspotX) / 8;
  const int bit = 7 - static_cast<int>(c.hotspotX) % 8;
  EXPECT_EQ((andMask[byte] >> bit) & 1, 0) << "hotspot on a transparent pixel";
}

// The set-up program itself carries the same four cursor groups, each under
// its language.
TEST_P(CursorResource, IsCarriedByTheSetupProgram) {
  const CursorCase& c = GetParam();
  const std::string program = test_support::ProgramDir() + "VornaSetup.exe";
  const HMODULE module =
      LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << program;
  EXPECT_NE(FindResourceExA(module, RT_GROUP_CURSOR, c.name, c.language), nullptr);
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(AllFour, CursorResource, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

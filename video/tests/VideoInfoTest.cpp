/*
 * Fetches the library's description through the wide and the narrow call, compares it with fixed
 * literals, then checks that both calls refuse a null record with the same error.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../core/tests/LastError.h"
#include "KVideo.h"

namespace {

TEST(VideoInfo, DescribesTheLibraryInBothRecords) {
  KLibraryInfoW wide;
  ASSERT_EQ(KVideoGetInfoW(&wide), K_OK);
  // The title spells out the version, so a step from 2.1 must change both titles here and the
  // number checks together.
  EXPECT_EQ(std::wstring(wide.Title), L"Kestrelon Video 2.1");
  EXPECT_EQ(std::wstring(wide.Product), L"Kestrelon Video");
  EXPECT_EQ(std::wstring(wide.Company), L"Kestrelon");
  EXPECT_FALSE(std::wstring(wide.Copyright).empty());
  EXPECT_EQ(wide.VersionMajor, 2);
  EXPECT_EQ(wide.VersionMinor, 1);
  EXPECT_EQ(wide.VersionBuild, 0);
  EXPECT_EQ(wide.VersionRevision, 0);

  KLibraryInfoA narrow;
  ASSERT_EQ(KVideoGetInfoA(&narrow), K_OK);
  EXPECT_EQ(std::string(narrow.Title), "Kestrelon Video 2.1");
  EXPECT_EQ(std::string(narrow.Product), "Kestrelon Video");
  EXPECT_EQ(narrow.VersionMajor, 2);
  EXPECT_EQ(narrow.VersionMinor, 1);

  // The record names the parameter as the header does.
  EXPECT_FAILS(KVideoGetInfoW(nullptr), K_E_ARGUMENT_NULL, L"pInfo is NULL", L"pInfo");
  // The narrow call's error is also expected as wide text.
  EXPECT_FAILS(KVideoGetInfoA(nullptr), K_E_ARGUMENT_NULL, L"pInfo is NULL", L"pInfo");
}

}  // namespace

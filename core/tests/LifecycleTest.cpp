/*
 * Checks the core's shared services through its flat functions: the library information records in
 * wide and narrow form, the bit-reverse table, and the life of the error record as a thread or the
 * whole core shuts down. The record belongs to the calling thread, so a test has to read it on the
 * thread that set it. The last test takes the core down and must bring it up again for whatever
 * runs after it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "KCore.h"
#include "KLibraryInfo.h"

namespace {

TEST(Lifecycle, CoreInformationRecords) {
  // Puts a record in place first, so the null check below proves that a successful call clears it.
  KErrorSet(-3, L"stale", nullptr, nullptr, nullptr, 0, K_FALSE);
  KLibraryInfoW wide;
  ASSERT_EQ(KCoreGetInfoW(&wide), 0);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_STREQ(wide.Title, L"Kestrelon Core 3.0");
  EXPECT_STREQ(wide.Product, L"Kestrelon Core");
  EXPECT_STREQ(wide.Company, L"Kestrelon");
  EXPECT_GT(wcslen(wide.Copyright), 0u);
  EXPECT_EQ(wide.VersionMajor, 3);
  EXPECT_EQ(wide.VersionMinor, 1);
  EXPECT_EQ(wide.VersionBuild, 0);
  EXPECT_EQ(wide.VersionRevision, 4);
  KLibraryInfoA narrow;
  ASSERT_EQ(KCoreGetInfoA(&narrow), 0);
  EXPECT_STREQ(narrow.Title, "Kestrelon Core 3.0");
  EXPECT_STREQ(narrow.Company, "Kestrelon");
  // Narrowing the wide text character by character matches UTF-8 only while the text is ASCII.
  EXPECT_EQ(std::string(narrow.Copyright), std::string(wide.Copyright, wide.Copyright + wcslen(wide.Copyright)));
  EXPECT_EQ(narrow.VersionRevision, 4);
  EXPECT_EQ(KCoreGetInfoW(nullptr), -11);
  EXPECT_EQ(KCoreGetInfoA(nullptr), -11);
}

TEST(Lifecycle, LibraryRecordsConvertToUtf8AndRefuseWhatDoesNotFit) {
  std::wstring longTitle(128, L'x');
  Kestrel::LibraryInfo::Texts texts = {L"T\u00e9", L"P", L"C", L"\u00a9 someone", 1, 2, 3, 4};
  KLibraryInfoA narrow;
  ASSERT_EQ(Kestrel::LibraryInfo::Fill(texts, &narrow), 0);
  EXPECT_STREQ(narrow.Title, "T\xc3\xa9");
  EXPECT_STREQ(narrow.Copyright, "\xc2\xa9 someone");
  texts.title = longTitle.c_str();  // 128 characters leave no room for the terminator
  KLibraryInfoW wide;
  EXPECT_EQ(Kestrel::LibraryInfo::Fill(texts, &wide), -8);
  EXPECT_EQ(Kestrel::LibraryInfo::Fill(texts, &narrow), -8);
}

TEST(Lifecycle, BitReverseTable) {
  const uint8_t* table = KCoreGetBitReverseTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0x01], 0x80);
  EXPECT_EQ(table[0x02], 0x40);
  EXPECT_EQ(table[0xF0], 0x0F);
  EXPECT_EQ(table[0xFF], 0xFF);
  EXPECT_EQ(table[0xB4], 0x2D);
  // Reversing twice must return the start: 0xB4 is 10110100, reversed 00101101 or 0x2D, and back
  // again.
  for (int b = 0; b < 256; b++) EXPECT_EQ(table[table[b]], b);
}

TEST(Lifecycle, ThreadUninitializeReleasesTheThreadsRecord) {
  bool cleared = false;
  std::thread worker([&] {
    KCoreThreadInitialize();
    KErrorSet(-7, L"in the worker", nullptr, nullptr, nullptr, 0, K_FALSE);
    ASSERT_NE(KErrorGetLast(), nullptr);
    KCoreThreadUninitialize();
    // Read inside the worker, because after the join the main thread would see only its own
    // record.
    cleared = KErrorGetLast() == nullptr;
  });  // the thread's end must release nothing a second time
  worker.join();
  EXPECT_TRUE(cleared);
}

TEST(Lifecycle, UninitializedCoreKeepsNoRecords) {
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  KCoreUninitialize();
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KCoreInitialize();
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_NE(KErrorGetLast(), nullptr);
  KErrorClear();
}

}  // namespace

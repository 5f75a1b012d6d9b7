/*
 * Checks the attribute list, a table of names with optional values, and the functions that fill it
 * with NIST_COM image attributes. Several tests turn text into a list with Parse, change or query
 * it, and compare what Entries or Format returns with literal data; entry order counts in that
 * comparison. ListPtr owns the lists, while calls that take the address of a list pointer work on
 * a raw pointer that a ListPtr takes over afterwards.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AttributeList.h"

namespace {

using namespace Kestrel::Codec;

struct ListFree {
  void operator()(AttributeList* list) const { AttributeListFree(list); }
};
using ListPtr = std::unique_ptr<AttributeList, ListFree>;

// The entries as (name, value) pairs; "<null>" for an entry without a value.
std::vector<std::pair<std::string, std::string>> Entries(const AttributeList* list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < list->Count; ++i)
    out.emplace_back(list->Names[i], list->Values[i] ? list->Values[i] : "<null>");
  return out;
}

ListPtr Parse(const char* text) {
  AttributeList* list = nullptr;
  EXPECT_EQ(AttributeListParse(&list, text), 0) << text;
  return ListPtr(list);
}

// Copies the text into a string and frees it, so callers own nothing. A null text becomes an empty
// string, so an empty list may format to either.
std::string Format(const AttributeList* list) {
  char* text = nullptr;
  EXPECT_EQ(AttributeListFormat(&text, list), 0);
  std::string s = text ? text : "";
  free(text);
  return s;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(AttributeList, ParseSplitsNameFromValueAndKeepsTrailingBlanks) {
  ListPtr list = Parse("NIST_COM 3\nPPI 500\nLOSSY  1 ");
  EXPECT_EQ(Entries(list.get()), (Pairs{{"NIST_COM", "3"}, {"PPI", "500"}, {"LOSSY", "1 "}}));
  EXPECT_EQ(list->Capacity, 100);

  // A name alone gives an entry without value; blank lines and tabs are skipped.
  list = Parse("A\tx y\n\n  \nB\nC 3");
  EXPECT_EQ(Entries(list.get()), (Pairs{{"A", "x y"}, {"B", "<null>"}, {"C", "3"}}));

  // A repeated name keeps its first place and takes the last value.
  list = Parse("A 1\nB 2\nA 3");
  EXPECT_EQ(Entries(list.get()), (Pairs{{"A", "3"}, {"B", "2"}}));
}

TEST(AttributeList, ParseRefusesEmptyNamesAndOverlongTexts) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {" A 1", -2},
      {"A 1\n\t", 0},  // trailing blanks after a line are skipped, not a name
      {std::string(511, 'n') + " v", 0},
      {std::string(512, 'n') + " v", kAttributeTextTooLong},
      {"N " + std::string(512, 'v'), kAttributeTextTooLong},
  };
  for (const Case& c : cases) {
    // Starts at a bogus non-null address, so the null check after a refusal proves that the parser
    // itself cleared the pointer. Without that clearing, AttributeListFree below would be given
    // the address 1.
    AttributeList* list = reinterpret_cast<AttributeList*>(1);
    EXPECT_EQ(AttributeListParse(&list, c.text.c_str()), c.result) << c.text.substr(0, 20);
    if (c.result < 0) {
      EXPECT_EQ(list, nullptr);
    }
    AttributeListFree(list);
  }
}

TEST(AttributeList, FormatThenParseGivesTheSameEntries) {
  ListPtr list = Parse("NIST_COM 3\nPPI 500\nLOSSY  1 ");
  std::string text = Format(list.get());
  // The doubled blank after LOSSY comes back as one, so the text differs from what was parsed
  // while the entries stay equal.
  EXPECT_EQ(text, "NIST_COM 3\nPPI 500\nLOSSY 1 ");
  EXPECT_EQ(Entries(Parse(text.c_str()).get()), Entries(list.get()));

  ListPtr empty(nullptr);
  AttributeList* raw = nullptr;
  ASSERT_EQ(AttributeListCreate(&raw, 0), 0);
  empty.reset(raw);
  EXPECT_EQ(Format(empty.get()), "");

  // A valueless entry survives the round trip.
  list = Parse("A\nB 2");
  EXPECT_EQ(Format(list.get()), "A\nB 2");
  EXPECT_EQ(Entries(Parse(Format(list.get()).c_str()).get()), Entries(list.get()));
}

TEST(AttributeList, SetReplacesInPlaceAndGrowsByATenth) {
  ListPtr list = Parse("A 1\nB 2\nC 3");
  ASSERT_EQ(AttributeListSet("B", "two", list.get()), 0);
  ASSERT_EQ(AttributeListSet("C", nullptr, list.get()), 0);
  EXPECT_EQ(Entries(list.get()), (Pairs{{"A", "1"}, {"B", "two"}, {"C", "<null>"}}));

  // Three entries exist, so i runs from 3 to 99 and the 97 new names fill the list to exactly 100
  // without growth. K100 is then entry 101 and forces the step to 100 + 100 / 10 = 110.
  for (int i = list->Count; i < 100; ++i)
    ASSERT_EQ(AttributeListSet(("K" + std::to_string(i)).c_str(), "v", list.get()), 0);
  EXPECT_EQ(list->Capacity, 100);
  ASSERT_EQ(AttributeListSet("K100", "v", list.get()), 0);
  EXPECT_EQ(list->Capacity, 110);
  EXPECT_EQ(list->Count, 101);
  EXPECT_STREQ(list->Names[100], "K100");
}

TEST(AttributeList, GetAndFindTellAbsentFromValueless) {
  ListPtr list = Parse("A 1\nB");
  char* value = nullptr;
  EXPECT_EQ(AttributeListGet(&value, "A", list.get()), 0);
  EXPECT_STREQ(value, "1");
  free(value);
  // The pointer still holds the freed text here, so finding null shows that the call wrote it. A
  // valueless name counts as success; the missing Z gives -2.
  EXPECT_EQ(AttributeListGet(&value, "B", list.get()), 0);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(AttributeListGet(&value, "Z", list.get()), -2);
  EXPECT_EQ(AttributeListFind(&value, "A", list.get()), 1);
  EXPECT_STREQ(value, "1");
  free(value);
  EXPECT_EQ(AttributeListFind(&value, "B", list.get()), 1);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(AttributeListFind(&value, "a", list.get()), 0);  // byte comparison
}

TEST(NistCom, JpeglAttributesForGrayAndColour) {
  AttributeList* raw = nullptr;
  const int one[] = {1};
  ASSERT_EQ(NistComAddJpeglAttributes(&raw, 640, 480, 8, 8, 0, 1, one, one, 0, 4), 0);
  ListPtr gray(raw);
  // NIST_COM holds the number of entries including itself, 9 here and 11 for the colour list
  // below.
  EXPECT_EQ(Entries(gray.get()), (Pairs{{"NIST_COM", "9"}, {"PIX_WIDTH", "640"}, {"PIX_HEIGHT", "480"},
                                        {"PIX_DEPTH", "8"}, {"PPI", "8"}, {"LOSSY", "0"}, {"COLORSPACE", "GRAY"},
                                        {"COMPRESSION", "JPEGL"}, {"JPEGL_PREDICT", "4"}}));

  raw = nullptr;
  // The arrays are written as h,v pairs joined by colons, which gives 1,1:2,1:1,2.
  const int h[] = {1, 2, 1}, v[] = {1, 1, 2};
  ASSERT_EQ(NistComAddJpeglAttributes(&raw, 3, 2, 24, -1, 0, 3, h, v, 0, 1), 0);
  ListPtr rgb(raw);
  EXPECT_EQ(Entries(rgb.get()),
            (Pairs{{"NIST_COM", "11"}, {"PIX_WIDTH", "3"}, {"PIX_HEIGHT", "2"}, {"PIX_DEPTH", "24"}, {"PPI", "-1"},
                   {"LOSSY", "0"}, {"NUM_COMPONENTS", "3"}, {"HV_FACTORS", "1,1:2,1:1,2"}, {"INTERLEAVE", "0"},
                   {"COMPRESSION", "JPEGL"}, {"JPEGL_PREDICT", "1"}}));
}

TEST(NistCom, WsqAttributes) {
  AttributeList* raw = nullptr;
  ASSERT_EQ(NistComAddWsqAttributes(&raw, 500, 600, 8, 500, 1, 0.75), 0);
  ListPtr list(raw);
  EXPECT_EQ(Format(list.get()),
            "NIST_COM 9\nPIX_WIDTH 500\nPIX_HEIGHT 600\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
            "COMPRESSION WSQ\nWSQ_BITRATE 0.750000");
}

TEST(NistCom, MergingACallersCommentKeepsItsOrderAndLossyHistory) {
  // LOSSY ends as 1 when either the comment or the new call says 1, so a lossless step does not
  // erase an earlier lossy one. The entry keeps its place after NIST_COM, whose count rises from 2
  // to 6.
  struct Case {
    const char* comment;
    int lossy;
    const char* expected;
  } cases[] = {
      {"NIST_COM 2\nLOSSY 1", 0, "1"},
      {"NIST_COM 2\nLOSSY 0", 1, "1"},
      {"NIST_COM 2\nLOSSY 0", 0, "0"},
      {"NIST_COM 2\nLOSSY", 0, "0"},  // a valueless entry tells nothing
  };
  for (const Case& c : cases) {
    ListPtr list = Parse(c.comment);
    // The call takes the address of the list pointer and may change it, so ownership leaves the
    // ListPtr before the call and returns right after.
    AttributeList* raw = list.release();
    ASSERT_EQ(NistComAddImageAttributes(&raw, 10, 20, 8, 300, c.lossy), 0);
    list.reset(raw);
    EXPECT_EQ(Entries(list.get()), (Pairs{{"NIST_COM", "6"}, {"LOSSY", c.expected}, {"PIX_WIDTH", "10"},
                                          {"PIX_HEIGHT", "20"}, {"PIX_DEPTH", "8"}, {"PPI", "300"}}))
        << c.comment << " lossy " << c.lossy;
  }
}

}  // namespace

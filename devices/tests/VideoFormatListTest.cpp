// The camera's format list: KList's header and growth rule over 12-byte items.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KCameraDriver.h"

namespace {

struct Growth {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  int32_t maxCapacity, growDelta, capacity, count;
  int expected;
  int32_t capacityAfter;
};

class VideoFormatListTest : public ::testing::TestWithParam<Growth> {};

TEST_P(VideoFormatListTest, GrowsByTheListRule) {
  const Growth& g = GetParam();
  CameraVideoFormatList list = {g.maxCapacity, g.growDelta, g.capacity, 0, 0, nullptr};
  // The block comes from the heap because a growing list reallocates it; an array on the stack
  // could not be moved.
  list.Items = static_cast<CameraVideoFormat*>(std::calloc(static_cast<size_t>(g.capacity), sizeof(CameraVideoFormat)));
  ASSERT_NE(list.Items, nullptr);
  for (int32_t i = 0; i < g.count; i++) {
    CameraVideoFormat f = {i, -i, static_cast<float>(i)};
    ASSERT_EQ(CameraVideoFormatListAdd(&list, &f), K_OK);
  }
  CameraVideoFormat last = {1920, 1080, 29.97f};
  EXPECT_EQ(CameraVideoFormatListAdd(&list, &last), g.expected);
  EXPECT_EQ(list.Capacity, g.capacityAfter);
  // A refused add must leave Count as it was: 16 for FixedSize, not 17.
  int32_t stored = g.expected == K_OK ? g.count + 1 : g.count;
  ASSERT_EQ(list.Count, stored);
  // Every item survives the moves, at 12-byte strides (ASan catches an overrun).
  for (int32_t i = 0; i < g.count; i++) EXPECT_EQ(list.Items[i].Height, -i);
  if (g.expected == K_OK) {
    EXPECT_EQ(list.Items[g.count].FrameRate, 29.97f);
  }
  // Growth may have moved the block, so the list's current pointer is freed, not the one calloc
  // returned.
  std::free(list.Items);
}

// A positive delta is added as it is, 16 + 5 = 21. A negative one adds that fraction of the
// capacity, so -4 gives 16 + 16/4 = 20 and -1 gives 16 + 16 = 32. Zero forbids growth.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoFormatListTest,
    ::testing::Values(Growth{"Fits", K_LIST_MAX_CAPACITY, -1, 16, 3, K_OK, 16},
                      Growth{"Doubles", K_LIST_MAX_CAPACITY, -1, 16, 16, K_OK, 32},
                      Growth{"AddsTheDelta", K_LIST_MAX_CAPACITY, 5, 16, 16, K_OK, 21},
                      Growth{"AddsAFraction", K_LIST_MAX_CAPACITY, -4, 16, 16, K_OK, 20},
                      Growth{"FixedSize", K_LIST_MAX_CAPACITY, 0, 16, 16, K_E_INVALID_OPERATION, 16},
                      Growth{"AtTheMaximum", 16, -1, 16, 16, K_E_ARGUMENT_OUT_OF_RANGE, 16}),
    [](const ::testing::TestParamInfo<Growth>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(VideoFormatList, RefusesListsItCannotGrowSafely) {
  CameraVideoFormat items[16] = {};
  CameraVideoFormat f = {1, 2, 3.0f};
  // Count is -1 here, which would place the new item before the array.
  CameraVideoFormatList negative = {K_LIST_MAX_CAPACITY, -1, 16, -1, 0, items};
  EXPECT_EQ(CameraVideoFormatListAdd(&negative, &f), K_E_ARGUMENT_OUT_OF_RANGE);
  // An aligned block cannot go through realloc.
  CameraVideoFormatList aligned = {K_LIST_MAX_CAPACITY, -1, 16, 16, 16, items};
  EXPECT_EQ(CameraVideoFormatListAdd(&aligned, &f), K_E_NOT_SUPPORTED);
  EXPECT_EQ(aligned.Items, items);
  EXPECT_EQ(aligned.Count, 16);
}

}  // namespace

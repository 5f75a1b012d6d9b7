// The associative memory: level geometry, learning and looking up patches, the
// tree's upkeep (free slots, hit counters, removal, pruning) and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "AmFixtures.h"

using namespace Kestrel::Orbiscan::Internal;
using AmTest::Blob;

namespace {

// One row pairs the arguments of Create with the tables it must derive. The requested window and
// the one in effect are separate fields because a request can be raised: 10 x 10 gives a window of
// 40.
struct GeometryCase {
  int32_t width, height;
  int16_t levels;
  int32_t window, base, levelBase, maxLevels, expectLevels;
  // A grid has 2^(l+1) - 1 cells a side at level l: 1, 3, 7, 15, 31. The root counts as level 0,
  // so a row with n levels lists n + 1 grids.
  std::vector<int32_t> grids;  // gx(0) .. gx(levels)
  // In these rows scratch is the square of the finest grid side plus one, so (15 + 1)^2 = 256 for
  // three levels and (31 + 1)^2 = 1024 for four. It follows the level count, not the window: 40
  // and 80 both need 256. The other three follow the window, with sizeGate an eighth of its area:
  // 80 * 80 / 8 = 800.
  int32_t scratch, stepX, trackGate, sizeGate;
};

class AmGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(AmGeometry, CreateDerivesTheLevelTables) {
  const GeometryCase& c = GetParam();
  AssociativeMemory memory;
  memory.Create(c.width, c.height, c.levels);
  const CvAssociativeMemory* s = memory.GetState();
  EXPECT_EQ(c.window, s->windowWidth);
  EXPECT_EQ(c.window, s->windowHeight);
  EXPECT_EQ(c.base, s->baseWidth);
  EXPECT_EQ(c.levelBase, s->levelBaseWidth);
  EXPECT_EQ(c.maxLevels, s->maxLevels);
  EXPECT_EQ(c.expectLevels, s->levels);
  // Fatal on purpose: the loop below asks the state for a grid at each listed level, so a
  // differing level count must end the test before that.
  ASSERT_EQ(c.grids.size(), static_cast<size_t>(s->levels) + 1);
  for (size_t l = 0; l < c.grids.size(); ++l) {
    EXPECT_EQ(c.grids[l], s->GridX(static_cast<int32_t>(l))) << "level " << l;
    EXPECT_EQ(c.grids[l], s->GridY(static_cast<int32_t>(l))) << "level " << l;
  }
  EXPECT_EQ(static_cast<size_t>(c.scratch), s->scratch.size());
  EXPECT_EQ(c.stepX, s->stepX);
  EXPECT_EQ(c.trackGate, s->trackGate);
  EXPECT_EQ(c.sizeGate, s->sizeGate);
  // Only the root: one entry, id 1, and its 1 x 1 grid counted as two bytes.
  EXPECT_EQ(1u, memory.GetEntryCount());
  EXPECT_EQ(1u, memory.GetIdCounter());
  EXPECT_EQ(2u, s->descriptorBytes);
  int32_t w = 0, h = 0;
  memory.GetWindowSize(&w, &h);
  EXPECT_EQ(c.window, w);
  EXPECT_EQ(c.window, h);
}

// The 80 x 80 rows vary only the requested level count. 0 and -3 both give the default of 3, 2 is
// taken as asked, and 9 is cut to maxLevels, which is 4. The default itself grows with the window:
// 160 x 160 gets 4 levels.
INSTANTIATE_TEST_SUITE_P(
    Windows, AmGeometry,
    ::testing::Values(GeometryCase{10, 10, 0, 40, 40, 32, 3, 3, {1, 3, 7, 15}, 256, 8, 2304, 200},
                      GeometryCase{80, 80, 0, 80, 80, 64, 4, 3, {1, 3, 7, 15}, 256, 16, 9216, 800},
                      GeometryCase{80, 80, 9, 80, 80, 64, 4, 4, {1, 3, 7, 15, 31}, 1024, 16, 9216, 800},
                      GeometryCase{80, 80, 2, 80, 80, 64, 4, 2, {1, 3, 7}, 64, 16, 9216, 800},
                      // A negative level count cannot describe a tree: the default.
                      GeometryCase{80, 80, -3, 80, 80, 64, 4, 3, {1, 3, 7, 15}, 256, 16, 9216, 800},
                      GeometryCase{160, 160, 0, 160, 160, 128, 5, 4, {1, 3, 7, 15, 31}, 1024, 32, 36864, 3200}));

TEST(AmGeometry, WindowTablesCentreEachLevelInTheOneAbove) {
  AssociativeMemory memory;
  memory.Create(80, 80, 0);
  const CvAssociativeMemory* s = memory.GetState();
  const int widths[] = {80, 72, 68, 66};
  const int offsets[] = {4, 2, 1, 0};
  // An offset is the margin on one side between a level's rectangle and the next, so each width is
  // the one before less twice its offset: 80 - 2 * 4 = 72, 72 - 2 * 2 = 68, 68 - 2 * 1 = 66. The
  // last level has nothing inside it and its offset is 0.
  for (int l = 0; l <= 3; ++l) {
    EXPECT_EQ(widths[l], s->levelRects[l].width) << l;
    EXPECT_EQ(offsets[l], s->levelRects[l].x) << l;
  }
  // The child rectangle is 64 wide, the level base, and centred in the window of 80: (80 - 64) / 2
  // = 8. It is the same for the three levels that can have children.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(cv::Rect(8, 8, 64, 64), s->childRects[k]) << k;
}

// A memory created for 80 x 80 with one picture set.
class AmMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lower right quarter inverted, so that windows there differ from those at
    // the top left already at the coarsest level.
    picture = AmTest::Texture(320, 240, 7);
    // This header shares its pixels with the picture, so inverting it in place changes the picture
    // itself. A window at (200, 140) lies wholly inside the inverted quarter and one at (0, 0)
    // wholly outside it, which the branching tests rely on.
    cv::Mat quarter = picture(cv::Rect(160, 120, 160, 120));
    cv::bitwise_not(quarter, quarter);
    memory.Create(80, 80, 0);
    memory.SetImage(&picture, nullptr);
    // Comes last so that the status a test reads later stems from its own calls and not from the
    // set-up.
    AmErrorSink::Reset();
  }
  // Looks up an 80 x 80 window and returns Read's own result. The data is copied out only if Read
  // handed back a pointer, so a caller's variable otherwise keeps its starting value. Without
  // learn the lookup does not force its way down past a mismatch.
  int32_t ReadAt(int x, int y, int32_t* data = nullptr, double* similarity = nullptr, uint64_t* hits = nullptr,
                 bool learn = false) {
    cv::Rect r;
    int32_t* p = nullptr;
    const int32_t result = memory.Read(x, y, 80, 80, &r, &p, nullptr, hits, similarity, learn);
    if (data != nullptr && p != nullptr) *data = *p;
    return result;
  }
  const CvAMNode* Root() const { return memory.GetState()->root; }

  cv::Mat picture;
  AssociativeMemory memory;
};

// A first write makes one entry on each of the levels 1 to 3 below the root, hence 1 + 3 entries
// and a deepest level of 3. The operation count takes in reads as well as writes, so one of each
// gives 2.
TEST_F(AmMemory, WriteThenReadAtTheSamePlaceFindsThePatch) {
  const int32_t value = 1234;
  memory.Write(100, 60, 80, 80, &value);
  EXPECT_EQ(1u + 3u, memory.GetEntryCount());
  EXPECT_EQ(3, memory.GetMaxLevel());
  int32_t data = 0;
  double similarity = 0;
  uint64_t hits = 0;
  EXPECT_EQ(1, ReadAt(100, 60, &data, &similarity, &hits));
  EXPECT_EQ(value, data);
  // Similarity is a fraction of the largest 32-bit integer, and the bound is 2^30 - 1 over 2^31 -
  // 1, a hair under one half. A found patch must lie above it.
  EXPECT_GT(similarity, 1073741823.0 / 2147483647.0);
  EXPECT_EQ(2u, hits);  // the write and this read passed through the leaf
  EXPECT_EQ(2u, memory.GetOperationCount());
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
}

TEST_F(AmMemory, AnotherPatchAtThatPlaceIsNotAccepted) {
  const int32_t value = 5;
  memory.Write(100, 60, 80, 80, &value);
  cv::Mat other = AmTest::Texture(320, 240, 99);
  memory.SetImage(&other, nullptr);
  // Starts at 1, so the upper bound below also fails if Read leaves the output untouched.
  double similarity = 1;
  EXPECT_EQ(0, ReadAt(100, 60, nullptr, &similarity));
  EXPECT_LE(similarity, 0.5);
}

TEST(AmPictures, BaboonPatchIsFoundAgainAndBuildingsIsNot) {
  const cv::Mat baboon = AmTest::LoadGray("baboon.jpg");
  const cv::Mat building = AmTest::LoadGray("building.jpg");
  // The photographs are optional test data: without them the test is skipped, not failed.
  if (baboon.empty() || building.empty()) GTEST_SKIP() << "baboon.jpg or building.jpg not in " << KTest::DataDir();
  AssociativeMemory memory;
  memory.Create(80, 80, 0);
  memory.SetImage(&baboon, nullptr);
  const int32_t value = 77;
  memory.Write(200, 150, 80, 80, &value);
  cv::Rect r;
  int32_t* pData = nullptr;
  double similarity = 0;
  EXPECT_EQ(1, memory.Read(200, 150, 80, 80, &r, &pData, nullptr, nullptr, &similarity, false));
  ASSERT_NE(nullptr, pData);
  EXPECT_EQ(value, *pData);
  // The same limit as in the synthetic tests, but scaled back to the integer range, where it is
  // 1073741823. The rejected picture below must stay at or under the number that the accepted one
  // exceeds.
  EXPECT_GT(similarity * 2147483647.0, 1073741823.0);

  memory.SetImage(&building, nullptr);
  EXPECT_EQ(0, memory.Read(200, 150, 80, 80, &r, &pData, nullptr, nullptr, &similarity, false));
  EXPECT_LE(similarity * 2147483647.0, 1073741823.0);
}

// With no children under the root the search ends there and still counts as a match, so a result
// of 1 alone does not mean that a patch was learned. Callers can tell by the id of 1 and the
// similarity of 0. The outputs start at other values to show that Read sets them, and the root's
// hit counter stays 0.
TEST_F(AmMemory, ReadOfAnEmptyMemoryMatchesWithTheRootAndNoSimilarity) {
  cv::Rect r;
  int32_t* pData = nullptr;
  uint64_t id = 0, hits = 9;
  double similarity = 1;
  EXPECT_EQ(1, memory.Read(10, 10, 80, 80, &r, &pData, &id, &hits, &similarity, false));
  EXPECT_EQ(1u, id);
  EXPECT_EQ(0u, hits);
  ASSERT_NE(nullptr, pData);
  EXPECT_EQ(0, *pData);
  EXPECT_EQ(0.0, similarity);
  EXPECT_EQ(cv::Rect(10, 10, 80, 80), r);
}

// A learning read goes on down although the picture does not match. It still returns 0, but hands
// out the leaf's id and data, and it counts as a hit: one from the write and one from this read
// make 2.
TEST_F(AmMemory, LearningReadFollowsTheTreeToTheLeafAfterAMismatch) {
  const int32_t value = 3;
  memory.Write(100, 60, 80, 80, &value);
  cv::Mat other = AmTest::Texture(320, 240, 99);
  memory.SetImage(&other, nullptr);
  uint64_t id = 0, hits = 0;
  cv::Rect r;
  int32_t* pData = nullptr;
  EXPECT_EQ(0, memory.Read(100, 60, 80, 80, &r, &pData, &id, &hits, nullptr, true));
  EXPECT_EQ(memory.GetIdCounter(), id);  // the leaf, the last entry made
  EXPECT_EQ(2u, hits);
  ASSERT_NE(nullptr, pData);
  // The pointer is filled in although the result is 0, so a non-null pointer must not be taken for
  // a match.
  EXPECT_EQ(value, *pData);
}

TEST_F(AmMemory, DifferentPatchesMakeBranchesAndEachKeepsItsValue) {
  const int32_t a = 1, b = 2;
  memory.Write(0, 0, 80, 80, &a);
  memory.Write(200, 140, 80, 80, &b);
  // The two windows already differ at level 1, so the second write starts a new branch at the root
  // and does not share the first one's path. Two children mean two complete paths of three
  // entries.
  EXPECT_EQ(2u, Root()->children.size());
  int32_t data = 0;
  EXPECT_EQ(1, ReadAt(0, 0, &data));
  EXPECT_EQ(a, data);
  EXPECT_EQ(1, ReadAt(200, 140, &data));
  EXPECT_EQ(b, data);
}

TEST_F(AmMemory, NewEntriesGoIntoEmptiedSlotsBeforeTheListGrows) {
  const int32_t a = 1, b = 2, c = 3;
  memory.Write(0, 0, 80, 80, &a);
  memory.Write(200, 140, 80, 80, &b);
  // Removal leaves a null in the child list and does not close the gap, so the size stays 2 and
  // the other child keeps its index. Code that walks the children must therefore expect nulls.
  memory.RemoveWithId(&a);
  ASSERT_EQ(2u, Root()->children.size());
  EXPECT_EQ(nullptr, Root()->children[0]);
  EXPECT_EQ(1u + 3u, memory.GetEntryCount());
  memory.Write(0, 0, 80, 80, &c);
  ASSERT_EQ(2u, Root()->children.size());
  ASSERT_NE(nullptr, Root()->children[0]);
  // This child is a level 1 entry, not a leaf: a write stores its value on the entries it makes on
  // the way down as well.
  EXPECT_EQ(c, Root()->children[0]->data);

  // With every slot emptied the next write still takes a slot rather than appending.
  memory.RemoveWithId(&b);
  memory.RemoveWithId(&c);
  EXPECT_EQ(1u, memory.GetEntryCount());
  // The two bytes are the root's own 1 x 1 grid, so the descriptor storage of all removed entries
  // has been taken off the count.
  EXPECT_EQ(2u, memory.GetState()->descriptorBytes);
  memory.Write(0, 0, 80, 80, &a);
  EXPECT_EQ(2u, Root()->children.size());
  EXPECT_EQ(1u + 3u, memory.GetEntryCount());
}

// Comparing the whole serialized memory covers counters as well as entries. A value that nobody
// holds is not an error and leaves the status at OK, whereas a null pointer is reported.
TEST_F(AmMemory, RemovingAnAbsentValueChangesNothing) {
  const int32_t a = 1, absent = 42;
  memory.Write(0, 0, 80, 80, &a);
  const std::vector<uint8_t> before = Blob(memory);
  memory.RemoveWithId(&absent);
  EXPECT_EQ(before, Blob(memory));
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
}

TEST_F(AmMemory, RemovalKeepsBranchesThatStillHoldOtherLeaves) {
  const int32_t a = 1, b = 2;
  memory.Write(0, 0, 80, 80, &a);
  // The same window learned under another value: the path is shared, the leaf
  // carries the last value, so removing the first value leaves the path alone.
  memory.Write(0, 0, 80, 80, &b);
  // Still 4 and not 7, because the second write matched at all three levels and made no entry.
  EXPECT_EQ(4u, memory.GetEntryCount());
  memory.RemoveWithId(&a);
  EXPECT_EQ(4u, memory.GetEntryCount());
  memory.RemoveWithId(&b);
  // Removing the leaf leaves its parents without children, so they go too, up to but not including
  // the root: 4 entries become 1.
  EXPECT_EQ(1u, memory.GetEntryCount());
}

TEST_F(AmMemory, PruningDropsEntriesWithThreeHitsOrFewer) {
  const int32_t rare = 1, frequent = 2;
  memory.Write(0, 0, 80, 80, &rare);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(1, ReadAt(0, 0));  // 4 hits: kept
  memory.Write(200, 140, 80, 80, &frequent);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(1, ReadAt(200, 140));  // 3 hits: pruned
  // The root and two separate branches of three: 1 + 3 + 3. The reads above are asserted to match,
  // since the hit counts depend on their reaching the leaf.
  EXPECT_EQ(7u, memory.GetEntryCount());
  memory.Prune();
  // The entries of a branch were passed equally often here, so the whole branch with 3 hits goes
  // and 7 - 3 = 4 remain. The root is kept regardless of its own counter.
  EXPECT_EQ(4u, memory.GetEntryCount());
  int32_t data = 0;
  EXPECT_EQ(1, ReadAt(0, 0, &data));
  EXPECT_EQ(rare, data);
}

// A record's hit counter set to its largest value through the blob.
TEST_F(AmMemory, HitCountersStopAtTheirLargestValue) {
  const int32_t a = 1;
  memory.Write(0, 0, 80, 80, &a);
  std::vector<uint8_t> blob = Blob(memory);
  // Records: root (36 + 2 bytes), then level 1 (36 + 18), 2 (36 + 98), 3 (36 + 450).
  const size_t leaf = 44 + 38 + 54 + 134;
  // The leaf is the fourth record after 44 leading bytes, so it starts at 270 and its counter
  // fills the eight bytes from 282. The sum holds only while the tree is a single path with grids
  // of 3, 7 and 15 cells a side at two bytes a cell: 18, 98 and 450 bytes.
  AmTest::PutU64(blob, leaf + 12, UINT64_MAX);
  uint32_t used = 0;
  memory.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
  memory.SetImage(&picture, nullptr);
  uint64_t hits = 0;
  ASSERT_EQ(1, ReadAt(0, 0, nullptr, nullptr, &hits));
  // One more hit on a full counter would wrap to 0 and make the busiest entry look like one to
  // prune. Reading and writing both count hits, so both are tried.
  EXPECT_EQ(UINT64_MAX, hits);
  memory.Write(0, 0, 80, 80, &a);
  // The offset is still valid because writing the same window again adds no record before the
  // leaf.
  EXPECT_EQ(UINT64_MAX, AmTest::GetU64(Blob(memory), leaf + 12));
}

TEST_F(AmMemory, EveryHundredMillionOperationsTheTreeIsPruned) {
  const int32_t a = 1;
  memory.Write(0, 0, 80, 80, &a);
  std::vector<uint8_t> blob = Blob(memory);
  // The eight bytes from 36 to 43 are the last before the first record. Setting the count to
  // 99999999 makes the next operation the one that prunes, without running a hundred million of
  // them.
  AmTest::PutU64(blob, 36, 100000000u - 1);  // operationCount
  uint32_t used = 0;
  memory.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
  memory.SetImage(&picture, nullptr);
  ASSERT_EQ(4u, memory.GetEntryCount());
  // The read looks at another window, so its result is of no interest; what matters is that it
  // counts as an operation. The stored path has one hit from its write, which is within the
  // pruning limit of three.
  ReadAt(200, 140);  // the 100000000th operation: entries of one hit or two go
  EXPECT_EQ(100000000u, memory.GetOperationCount());
  EXPECT_EQ(1u, memory.GetEntryCount());
  // Recorded after the removal: the count before it was 4.
  EXPECT_EQ(1u, memory.GetState()->entryCountAtLastPrune);
}

TEST_F(AmMemory, MaskedCellsAreMarkedAndLowerTheThreshold) {
  const int32_t a = 1;
  AssociativeMemory plain;
  plain.Create(80, 80, 0);
  plain.SetImage(&picture, nullptr);
  // The unmasked twin learns the same window of the same picture, so a difference in threshold can
  // come only from the mask.
  plain.Write(100, 60, 80, 80, &a);

  cv::Mat mask(picture.size(), CV_8UC1, cv::Scalar(0));
  // The window spans columns 100 to 179 and the mask ends at 140, so half of it is covered and
  // half is not. That gives both masked and unmasked cells.
  mask(cv::Rect(0, 0, 140, 240)).setTo(255);  // the window's right part lies outside
  // SetImage writes into the mask it is given, so the comparison needs a copy with pixels of its
  // own; assigning the Mat would share them.
  const cv::Mat original = mask.clone();
  memory.SetImage(&picture, &mask);
  EXPECT_GT(cv::norm(mask, original, cv::NORM_L1), 0.0) << "the caller's mask is smoothed in place";
  memory.Write(100, 60, 80, 80, &a);
  struct Seen {
    int masked = 0, cells = 0;
  } seen;
  // The callback is a plain function pointer, so its lambda can capture nothing and the counters
  // travel through the user pointer. A cell of -32768 stands for masked, and the comparison adds 1
  // for each. Returning true keeps the walk going.
  memory.WalkTree(
      [](int32_t gx, int32_t gy, const int16_t* d, int32_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int16_t,
         void* user) {
        Seen* s = static_cast<Seen*>(user);
        for (int i = 0; i < gx * gy; ++i) s->masked += d[i] == -32768;
        s->cells += gx * gy;
        return true;
      },
      &seen);
  EXPECT_GT(seen.masked, 0);
  EXPECT_LT(seen.masked, seen.cells);
  // Fewer cells to compare: the entry demands a closer match than the unmasked one.
  const CvAMNode* m = Root();
  const CvAMNode* u = plain.GetState()->root;
  int levelsMasked = 0;
  // Each tree holds one path, so following the first child in both compares entries of the same
  // level. Levels without a masked cell are passed over, as nothing there calls for a lower
  // threshold.
  while (!m->children.empty() && !u->children.empty()) {
    m = m->children[0];
    u = u->children[0];
    const int16_t* d = m->descriptor;
    if (std::count(d, d + m->gridX * m->gridY, int16_t(-32768)) == 0) continue;
    ++levelsMasked;
    EXPECT_LT(m->threshold, u->threshold) << "level " << m->level;
  }
  // These two checks keep the loop honest: it must have reached the leaf and compared at least one
  // level, or it would pass without testing anything.
  EXPECT_EQ(3, m->level);
  EXPECT_GT(levelsMasked, 0);
}

// Here the mask is zero everywhere and leaves no cell to compare. The threshold then stops at 1
// and does not reach 0, on all levels below the root.
TEST_F(AmMemory, AWindowOutsideTheMaskGetsTheLowestThreshold) {
  cv::Mat mask(picture.size(), CV_8UC1, cv::Scalar(0));
  memory.SetImage(&picture, &mask);
  const int32_t a = 1;
  memory.Write(100, 60, 80, 80, &a);
  const CvAMNode* n = Root();
  while (!n->children.empty()) {
    n = n->children[0];
    EXPECT_EQ(1u, n->threshold) << "level " << n->level;
  }
}

TEST_F(AmMemory, WalkTreeVisitsEntriesDepthFirstAndStopsWhenAsked) {
  const int32_t a = 1, b = 2;
  memory.Write(0, 0, 80, 80, &a);
  memory.Write(200, 140, 80, 80, &b);
  std::vector<int> levels;
  EXPECT_TRUE(memory.WalkTree(
      [](int32_t, int32_t, const int16_t*, int32_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int16_t level,
         void* user) {
        static_cast<std::vector<int>*>(user)->push_back(level);
        return true;
      },
      &levels));
  // The root is not reported, and a branch is finished before the next begins: with two branches
  // the levels run 1, 2, 3 and then 1, 2, 3 again.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 2, 3}), levels);
  int calls = 0;
  // The callback adds to the count and asks to go on while it is below 2. The first call gives 1
  // and continues, the second gives 2 and stops, so four of the six entries are not visited and
  // WalkTree returns false.
  EXPECT_FALSE(memory.WalkTree([](int32_t, int32_t, const int16_t*, int32_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                  int32_t, int16_t, void* user) { return ++*static_cast<int*>(user) < 2; },
                               &calls));
  EXPECT_EQ(2, calls);
  // A null callback gives the same false as a walk that was stopped.
  EXPECT_FALSE(memory.WalkTree(nullptr, nullptr));
}

// Rectangles touching the border are inside; one pixel beyond, empty or overflowing
// ones are refused with -10.
struct BorderCase {
  int32_t x, y, w, h;
  bool accepted;
};

// Joins the prepared memory and picture with a parameter, so each rectangle is tried on a fresh
// memory.
class AmBorder : public AmMemory, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(AmBorder, WriteAndReadApplyTheSameBounds) {
  const BorderCase& c = GetParam();
  const int32_t a = 1;
  memory.Write(c.x, c.y, c.w, c.h, &a);
  EXPECT_EQ(c.accepted ? kAmStatusOk : kAmStatusBadArgument, AmErrorSink::GetStatus());
  if (!c.accepted) {
    EXPECT_STREQ("CvAssociativeMemory::Write", AmErrorSink::Last().function);
    EXPECT_STREQ("Incorrect size interest area", AmErrorSink::Last().message);
    EXPECT_EQ(1u, memory.GetEntryCount());
  }
  // Without this the status left by Write would still stand and could hide what Read reports.
  AmErrorSink::Reset();
  cv::Rect r;
  memory.Read(c.x, c.y, c.w, c.h, &r, nullptr, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(c.accepted ? kAmStatusOk : kAmStatusBadArgument, AmErrorSink::GetStatus());
  if (!c.accepted) {
    // Read words its message differently from Write, with an additional "of", so the two texts
    // cannot share one constant.
    EXPECT_STREQ("Incorrect size of interest area", AmErrorSink::Last().message);
  }
}

// The picture is 320 x 240, so 240 + 80 = 320 just fits and 241 + 80 = 321 does not. In the last
// two cases the sum is 2147483700, beyond the 32-bit limit of 2147483647; a wrapped sum would be
// negative and slip under the picture's width or height.
INSTANTIATE_TEST_SUITE_P(Rectangles, AmBorder,
                         ::testing::Values(BorderCase{240, 160, 80, 80, true}, BorderCase{0, 0, 80, 80, true},
                                           BorderCase{241, 160, 80, 80, false}, BorderCase{240, 161, 80, 80, false},
                                           BorderCase{-1, 0, 80, 80, false}, BorderCase{0, -1, 80, 80, false},
                                           BorderCase{10, 10, 0, 80, false}, BorderCase{10, 10, 80, 0, false},
                                           BorderCase{10, 10, -5, 80, false}, BorderCase{2147483600, 0, 100, 80, false},
                                           BorderCase{0, 2147483600, 80, 100, false}));

// Every refusal reports its status, function and message, and changes nothing.
struct RefusalCase {
  const char* name;
  // A plain function pointer, which only lambdas without captures convert to. Whatever a call
  // needs besides the memory must therefore have static storage, like kValue and the g_ pictures.
  void (*call)(AssociativeMemory& memory);
  int32_t status;
  const char* function;
  const char* message;
};

const int32_t kValue = 9;

class AmRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AmRefusal, ReportsAndLeavesTheMemoryAsItWas) {
  const RefusalCase& c = GetParam();
  AssociativeMemory memory;
  cv::Mat picture = AmTest::Texture(200, 160, 3);
  memory.Create(80, 80, 0);
  memory.SetImage(&picture, nullptr);
  memory.Write(10, 10, 80, 80, &kValue);
  // Taken after the write, so the memory holds a learned path and the comparison shows that a
  // refusal touches neither entries nor counters.
  const std::vector<uint8_t> before = Blob(memory);
  AmErrorSink::Reset();
  c.call(memory);
  EXPECT_EQ(c.status, AmErrorSink::Last().status);
  EXPECT_STREQ(c.function, AmErrorSink::Last().function);
  EXPECT_STREQ(c.message, AmErrorSink::Last().message);
  EXPECT_STREQ("./Extractor/AssociativeMemory.Impl", AmErrorSink::Last().file);
  EXPECT_GT(AmErrorSink::Last().line, 0);
  EXPECT_EQ(before, Blob(memory));
  EXPECT_TRUE(memory.GetState()->mask.empty()) << "a refused mask is not recorded";
  // The picture recorded before is still the one in effect.
  cv::Rect r;
  int32_t* pData = nullptr;
  AmErrorSink::Reset();
  // Most visible after a refused SetImage: had its picture been taken over, the learned patch
  // would no longer be found at (10, 10).
  EXPECT_EQ(1, memory.Read(10, 10, 80, 80, &r, &pData, nullptr, nullptr, nullptr, false));
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
  ASSERT_NE(nullptr, pData);
  EXPECT_EQ(kValue, *pData);
}

// The cv::Mat constructor takes rows before columns, so 160, 200 here is the same size as
// Texture(200, 160) in the test. Only then do the type checks and the size check each fail for
// their own reason.
cv::Mat g_small = cv::Mat(50, 60, CV_8UC1, cv::Scalar(1));
cv::Mat g_rgb = cv::Mat(160, 200, CV_8UC3, cv::Scalar(1, 2, 3));
cv::Mat g_floatMask = cv::Mat(160, 200, CV_32FC1, cv::Scalar(1));
cv::Mat g_smallMask = cv::Mat(50, 60, CV_8UC1, cv::Scalar(255));
cv::Mat g_sameSize = cv::Mat(160, 200, CV_8UC1, cv::Scalar(1));
cv::Mat g_empty;

// The last row is wrong twice: the mask is float and also larger than its picture. It expects -210
// and not -209, which fixes the order in which SetImage checks: type before size. The rectangles
// just leave the 200 x 160 picture: 150 + 80 = 230 and 100 + 80 = 180.
INSTANTIATE_TEST_SUITE_P(
    Calls, AmRefusal,
    ::testing::Values(
        RefusalCase{"WriteNullData", [](AssociativeMemory& m) { m.Write(0, 0, 80, 80, nullptr); }, -27,
                    "CvAssociativeMemory::Write", "NULL apData pointer "},
        RefusalCase{"WriteOutside", [](AssociativeMemory& m) { m.Write(150, 0, 80, 80, &kValue); }, -10,
                    "CvAssociativeMemory::Write", "Incorrect size interest area"},
        RefusalCase{"ReadOutside",
                    [](AssociativeMemory& m) {
                      cv::Rect r;
                      m.Read(0, 100, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, false);
                    },
                    -10, "CvAssociativeMemory::Read", "Incorrect size of interest area"},
        RefusalCase{"RemoveNullData", [](AssociativeMemory& m) { m.RemoveWithId(nullptr); }, -27,
                    "CvAssociativeMemory::RemoveWithId", "NULL apData pointer "},
        RefusalCase{"SetImageNull", [](AssociativeMemory& m) { m.SetImage(nullptr, nullptr); }, -1,
                    "CvAssociativeMemory::SetImage", "Inner function failed."},
        RefusalCase{"SetImageEmpty", [](AssociativeMemory& m) { m.SetImage(&g_empty, nullptr); }, -1,
                    "CvAssociativeMemory::SetImage", "Inner function failed."},
        RefusalCase{"SetImageColour", [](AssociativeMemory& m) { m.SetImage(&g_rgb, nullptr); }, -210,
                    "CvAssociativeMemory::SetImage", "Source images must have 8uC1 type"},
        RefusalCase{"SetImageFloatMask", [](AssociativeMemory& m) { m.SetImage(&g_sameSize, &g_floatMask); }, -210,
                    "CvAssociativeMemory::SetImage", "Mask images must have 8uC1 type"},
        RefusalCase{"SetImageMaskOfAnotherSize", [](AssociativeMemory& m) { m.SetImage(&g_sameSize, &g_smallMask); },
                    -209, "CvAssociativeMemory::SetImage", "Size of input image do not match to the mask image"},
        RefusalCase{"SetImageSmallerWithItsMaskWrong", [](AssociativeMemory& m) { m.SetImage(&g_small, &g_floatMask); },
                    -210, "CvAssociativeMemory::SetImage", "Mask images must have 8uC1 type"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

using UncreatedCase = RefusalCase;

// A suite of its own although the rows have the same shape, because its test starts from a bare
// memory and each call does as much of the set-up as its case allows.
class AmUncreated : public ::testing::TestWithParam<UncreatedCase> {};

// Without Create (or without a picture) nothing can be learned or looked up.
TEST_P(AmUncreated, IsRefusedAndReportedWithoutEffect) {
  const UncreatedCase& c = GetParam();
  AssociativeMemory memory;
  AmErrorSink::Reset();
  c.call(memory);
  EXPECT_EQ(c.status, AmErrorSink::Last().status);
  EXPECT_STREQ(c.function, AmErrorSink::Last().function);
  EXPECT_STREQ(c.message, AmErrorSink::Last().message);
  // A refused call is not counted as an operation, so it cannot bring the periodic pruning closer.
  EXPECT_EQ(0u, memory.GetOperationCount());
}

cv::Mat g_picture = AmTest::Texture(200, 160, 5);

INSTANTIATE_TEST_SUITE_P(
    Calls, AmUncreated,
    ::testing::Values(UncreatedCase{"WriteWithoutRoot",
                                    [](AssociativeMemory& m) {
                                      // The picture is set so that the rectangle is valid and the
                                      // refusal can come only from the absent root.
                                      m.SetImage(&g_picture, nullptr);
                                      m.Write(0, 0, 80, 80, &kValue);
                                    },
                                    -27, "CvAssociativeMemory::Write", "Associative memory is not created"},
                      UncreatedCase{"ReadWithoutRoot",
                                    [](AssociativeMemory& m) {
                                      m.SetImage(&g_picture, nullptr);
                                      cv::Rect r;
                                      // With no earlier read to repeat, a refused one returns 0.
                                      EXPECT_EQ(0, m.Read(0, 0, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, false));
                                    },
                                    -27, "CvAssociativeMemory::Read", "Associative memory is not created"},
                      UncreatedCase{"RemoveWithoutRoot", [](AssociativeMemory& m) { m.RemoveWithId(&kValue); }, -27,
                                    "CvAssociativeMemory::RemoveWithId", "Associative memory is not created"},
                      // The picture is checked after the rectangle, which needs a picture to lie in.
                      UncreatedCase{"WriteWithoutPicture",
                                    [](AssociativeMemory& m) {
                                      m.Create(80, 80, 0);
                                      m.Write(0, 0, 80, 80, &kValue);
                                    },
                                    -10, "CvAssociativeMemory::Write", "Incorrect size interest area"},
                      UncreatedCase{"ReadWithNoRectangleOut",
                                    [](AssociativeMemory& m) {
                                      m.Create(80, 80, 0);
                                      m.SetImage(&g_picture, nullptr);
                                      // Only the rectangle pointer is mandatory. The other outputs
                                      // are null in accepted reads too, as in the border test.
                                      m.Read(0, 0, 80, 80, nullptr, nullptr, nullptr, nullptr, nullptr, false);
                                    },
                                    -27, "CvAssociativeMemory::Read", "NULL pRect pointer "}),
    [](const ::testing::TestParamInfo<UncreatedCase>& info) { return std::string(info.param.name); });

// The return value alone does not show a refusal: the same bad rectangle gives 0 after a mismatch
// and 1 after a match. Callers have to look at the error status. Both cases are needed, as a fixed
// return value would pass either one alone.
TEST_F(AmMemory, ARefusedReadReturnsThePreviousResult) {
  const int32_t a = 1;
  memory.Write(0, 0, 80, 80, &a);
  cv::Mat other = AmTest::Texture(320, 240, 99);
  memory.SetImage(&other, nullptr);
  ASSERT_EQ(0, ReadAt(0, 0));
  cv::Rect r;
  EXPECT_EQ(0, memory.Read(-1, 0, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, false));
  memory.SetImage(&picture, nullptr);
  ASSERT_EQ(1, ReadAt(0, 0));
  EXPECT_EQ(1, memory.Read(-1, 0, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, false));
}

TEST_F(AmMemory, APictureWithoutMaskDropsAMaskOfAnotherSize) {
  cv::Mat mask(picture.size(), CV_8UC1, cv::Scalar(255));
  memory.SetImage(&picture, &mask);
  EXPECT_FALSE(memory.GetState()->mask.empty());
  cv::Mat same = AmTest::Texture(320, 240, 4);
  // Passing no mask does not clear the one in effect; it is dropped only when its size no longer
  // fits the picture. Here both are 320 x 240, so it stays.
  memory.SetImage(&same, nullptr);
  EXPECT_FALSE(memory.GetState()->mask.empty()) << "a mask of the same size stays in effect";
  cv::Mat larger = AmTest::Texture(640, 480, 4);
  memory.SetImage(&larger, nullptr);
  EXPECT_TRUE(memory.GetState()->mask.empty());
  const int32_t a = 1;
  memory.Write(500, 360, 80, 80, &a);  // would read the old mask outside its pixels
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
  EXPECT_EQ(4u, memory.GetEntryCount());
}

TEST_F(AmMemory, CreateAgainDiscardsEveryEntry) {
  const int32_t a = 1;
  memory.Write(0, 0, 80, 80, &a);
  memory.Create(80, 80, 0);
  EXPECT_EQ(1u, memory.GetEntryCount());
  EXPECT_EQ(1u, memory.GetIdCounter());
  EXPECT_EQ(0u, memory.GetOperationCount());
  EXPECT_EQ(0, memory.GetMaxLevel());
  // The picture stays set across Create.
  EXPECT_EQ(1, ReadAt(0, 0));
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
}

// Freed entries are reused, but never with descriptor storage cut for other grids.
TEST_F(AmMemory, RecreatingForOtherWindowsKeepsEveryGridItsOwnSize) {
  const int32_t a = 1;
  // The order changes the level count both ways, from three at 80 to four at 160 and back, so
  // entries freed under one set of grids are at hand when another is needed.
  for (int32_t window : {80, 160, 80, 40, 160}) {
    memory.Create(window, window, 0);
    memory.Write(0, 0, window, window, &a);
    // At the largest window this just fits: 160 + 160 = 320 and 80 + 160 = 240.
    memory.Write(160, 80, window, window, &a);
    int32_t* pData = nullptr;
    cv::Rect r;
    EXPECT_EQ(1, memory.Read(0, 0, window, window, &r, &pData, nullptr, nullptr, nullptr, false)) << window;
    const std::vector<uint8_t> blob = Blob(memory);
    AssociativeMemory copy;
    uint32_t used = 0;
    copy.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
    // Loading the blob into a new memory and serializing that must give the same bytes, which ties
    // the stored grids to the level sizes the loader expects.
    EXPECT_EQ(blob, Blob(copy)) << window;
  }
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
}

TEST_F(AmMemory, ReadsAndWritesAtOtherWindowSizesScaleTheLevels) {
  const int32_t a = 1;
  memory.Write(10, 10, 120, 120, &a);
  // Create set this rectangle to 80, so the write has rescaled the level rectangles to its own
  // window. They describe the window of the latest operation, not the size the memory was created
  // for.
  EXPECT_EQ(120, memory.GetState()->levelRects[0].width);
  int32_t data = 0;
  cv::Rect r;
  int32_t* pData = nullptr;
  EXPECT_EQ(1, memory.Read(10, 10, 120, 120, &r, &pData, nullptr, nullptr, nullptr, false));
  ASSERT_NE(nullptr, pData);
  data = *pData;
  EXPECT_EQ(a, data);
  EXPECT_EQ(kAmStatusOk, AmErrorSink::GetStatus());
}

}  // namespace

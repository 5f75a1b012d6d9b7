// Scanning the memory over a picture: the positions visited, the hits and objects
// reported, trackers and their lifetime, and finding a learned patch in another
// picture.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "AmFixtures.h"
#include "AmInternal.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// Holds a copy of the record, so tests can examine it after the callback has returned.
struct Event {
  int32_t event;
  CvAMResult record;
};

// Records every event; on tracking events it may hang a counting value on the tracker.
struct Recorder {
  std::vector<Event> events;
  // When this is set, the counter pointer below must be set too, because the destructor of an
  // attached value writes through it.
  bool attachUserValues = false;
  int* deleted = nullptr;

  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> k;
    for (const Event& e : events) k.push_back(e.event);
    return k;
  }
  std::vector<CvAMResult> Of(int32_t kind) const {
    std::vector<CvAMResult> r;
    for (const Event& e : events)
      if (e.event == kind) r.push_back(e.record);
    return r;
  }
  // Static, so that it can be passed as a plain function pointer; the recorder itself travels in
  // the user argument. Its body follows CountingValue, which it needs complete.
  static void Callback(int32_t event, CvAMResult* record, void* user);
};

// Makes the end of a tracker's user value visible: the destructor adds one to the counter, so a
// test can tell when and how often values were released.
struct CountingValue : AmTrackUserValue {
  explicit CountingValue(int* d) : deleted(d) {}
  ~CountingValue() override { ++*deleted; }
  int* deleted;
};

void Recorder::Callback(int32_t event, CvAMResult* record, void* user) {
  Recorder* r = static_cast<Recorder*>(user);
  // The record starts zeroed and stays so for an event that comes without one.
  Event e{event, {}};
  if (record != nullptr) e.record = *record;
  r->events.push_back(e);
  // A value is attached only to an empty slot. A tracker is reported again on later calls, and
  // replacing its value each time would raise the counter although no tracker had ended.
  if (event == kAmEventTracked && r->attachUserValues && record->userSlot != nullptr && !*record->userSlot)
    record->userSlot->reset(new CountingValue(r->deleted));
}

class AmScan : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.Create(80, 80, 0);
    // The sink is reached through static calls, so an error left by an earlier test could
    // otherwise be taken for one of this test.
    AmErrorSink::Reset();
  }
  // Keeps a header in the fixture and passes that one's address, so callers may hand in a
  // temporary. The pixels are shared by reference count and live as long as the header does.
  void Show(const cv::Mat& picture) {
    current = picture;
    memory.SetImage(&current, nullptr);
  }
  // Learns the baboon patch of ThePasted() under value; false when the pictures are missing.
  bool LearnPastedPatch(int32_t value);

  cv::Mat current;
  AssociativeMemory memory;
};

// Three quarters of 80 is 60, so 59 in either direction is just too small. The scan still brackets
// its empty result with start and end events, and ScanImage reports success with no results.
TEST_F(AmScan, APictureSmallerThanThreeQuartersOfTheWindowIsNotScanned) {
  for (cv::Size size : {cv::Size(59, 200), cv::Size(200, 59)}) {
    Show(AmTest::Texture(size.width, size.height, 1));
    Recorder rec;
    memory.ObjectRecognition(&Recorder::Callback, &rec);
    EXPECT_EQ((std::vector<int32_t>{kAmEventStart, kAmEventEnd}), rec.Kinds());
    Recorder track;
    memory.ObjectTracking(&Recorder::Callback, &track, true, 0.9, 0.1);
    EXPECT_EQ((std::vector<int32_t>{kAmEventStart, kAmEventEnd}), track.Kinds());
    SimpleVector<AMScanResult> results;
    EXPECT_EQ(0, memory.ScanImage(&results));
    EXPECT_EQ(0, results.GetCount());
  }
}

// Without entries below the root every position matches (with similarity 0), which
// shows exactly which positions a scan visits.
TEST_F(AmScan, WindowsMoveInStepsAndNeverReachTheLastPosition) {
  Show(AmTest::Texture(115, 61, 1));  // 60-pixel windows: x < 55 and y < 1
  Recorder rec;
  memory.ObjectRecognition(&Recorder::Callback, &rec);
  std::vector<int32_t> xs;
  for (const CvAMResult& r : rec.Of(kAmEventMatch)) {
    xs.push_back(r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(60, r.width);
    EXPECT_EQ(0.0, r.similarity);
  }
  // The next step would land on 55, where a 60-pixel window exactly reaches the right edge of 115.
  // It is left out, which shows that the limit is exclusive.
  EXPECT_EQ((std::vector<int32_t>{0, 11, 22, 33, 44}), xs);
  EXPECT_TRUE(rec.Of(kAmEventMiss).empty());

  // ScanImage must visit the same positions as the callback form and deliver them in the same
  // order.
  SimpleVector<AMScanResult> results;
  EXPECT_EQ(0, memory.ScanImage(&results));
  ASSERT_EQ(5, results.GetCount());
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(xs[static_cast<size_t>(i)], results.Get(i)->x);
    EXPECT_EQ(60, results.Get(i)->width);
    EXPECT_EQ(0.0, results.Get(i)->similarity);
    EXPECT_EQ(0u, results.Get(i)->reserved0);
  }
}

TEST_F(AmScan, MissesReportTheWindowAsVisited) {
  Show(AmTest::Texture(160, 160, 3));
  const int32_t value = 8;
  memory.Write(40, 40, 80, 80, &value);
  // Replacing the picture leaves what was learned in place, so the windows of an unrelated texture
  // are now compared with a real entry and can miss.
  Show(AmTest::Texture(115, 61, 9));
  Recorder rec;
  memory.ObjectRecognition(&Recorder::Callback, &rec);
  const std::vector<CvAMResult> misses = rec.Of(kAmEventMiss);
  // The same five positions as in the scan of an unwritten memory; each is reported once, as a
  // match or as a miss. How many of each depends on the texture and is left open.
  ASSERT_EQ(5u, misses.size() + rec.Of(kAmEventMatch).size());
  for (const CvAMResult& r : misses) {
    EXPECT_EQ(0, r.x % 11);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(60, r.width);
    EXPECT_EQ(60, r.height);
    EXPECT_LE(r.similarity, 0.5);
  }
}

// Windows grow by 20 pixels and steps by 4. A 160-pixel window would no longer fit the height of
// 150, so 140 is the last.
TEST_F(AmScan, LargerPicturesAreScannedAtGrowingWindowsAllInside) {
  Show(AmTest::Texture(200, 150, 1));
  SimpleVector<AMScanResult> results;
  ASSERT_EQ(0, memory.ScanImage(&results));
  // Per scale (window, step): positions x < 200 - w and y < 150 - w.
  struct Scale {
    int32_t window, step;
  } scales[] = {{60, 11}, {80, 15}, {100, 19}, {120, 23}, {140, 27}};
  int32_t expected = 0;
  // Both divisions round up. For the 60-pixel window this gives 13 columns times 9 rows, 117
  // positions; the larger ones add 40, 18, 8 and 3, for 186 in all.
  for (const Scale& s : scales)
    expected += ((200 - s.window + s.step - 1) / s.step) * ((150 - s.window + s.step - 1) / s.step);
  EXPECT_EQ(expected, results.GetCount());
  for (int32_t i = 0; i < results.GetCount(); ++i) {
    const AMScanResult& r = *results.Get(i);
    EXPECT_LT(r.x + r.width, 200);
    EXPECT_LT(r.y + r.height, 150);
  }
  // Scanning resizes the level rectangles as it goes and leaves them at the last window it used.
  EXPECT_EQ(140, memory.GetState()->levelRects[0].width);
}

// Matches are reported as they are found and the object they form comes after them, just before
// the end event. The root is the only entry, so the count is 1, and outside tracking there is no
// user slot.
TEST_F(AmScan, NearbyMatchesOfOneValueFormOneObject) {
  Show(AmTest::Texture(72, 61, 1));  // two positions: x = 0 and x = 11
  Recorder rec;
  memory.ObjectRecognition(&Recorder::Callback, &rec);
  EXPECT_EQ((std::vector<int32_t>{kAmEventStart, kAmEventMatch, kAmEventMatch, kAmEventObject, kAmEventEnd}),
            rec.Kinds());
  const CvAMResult object = rec.Of(kAmEventObject).at(0);
  EXPECT_EQ(35 - 30, object.x);  // mean centre (30 + 41) / 2, less half the width
  EXPECT_EQ(0, object.y);
  EXPECT_EQ(60, object.width);
  EXPECT_EQ(60, object.height);
  EXPECT_EQ(1u, object.entryCount);
  EXPECT_EQ(nullptr, object.userSlot);
}

TEST(AmJoinHit, MatchesMergeOnlyWithTheirOwnValueAndNearby) {
  // Squared distance, equal to 22 * 22 + 22 * 22. The case at the radius lies exactly there and
  // stays separate, so only smaller distances merge.
  const int32_t radius2 = 968;  // 11-pixel steps
  struct Match {
    cv::Rect rect;
    double similarity;
    int32_t data;
  };
  struct Case {
    const char* name;
    std::vector<Match> matches;
    // Counts follow the order in which hits were opened. In the last case the first two matches
    // are 40 apart (1600) and stay separate; the third has squared distances 225 and 625 to them,
    // both near enough, and joins the first.
    std::vector<int32_t> counts;  // per resulting hit
  } cases[] = {
      {"same value, near", {{{0, 0, 60, 60}, 0.6, 1}, {{11, 0, 60, 60}, 0.8, 1}}, {2}},
      {"same value, at the radius", {{{0, 0, 60, 60}, 0.6, 1}, {{22, 22, 60, 60}, 0.8, 1}}, {1, 1}},
      {"other value, same place", {{{0, 0, 60, 60}, 0.6, 1}, {{0, 0, 60, 60}, 0.8, 2}}, {1, 1}},
      {"the first near hit takes it",
       {{{0, 0, 60, 60}, 0.6, 1}, {{40, 0, 60, 60}, 0.6, 1}, {{15, 0, 60, 60}, 0.6, 1}},
       {2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<CvAMHit> hits;
    for (const Match& m : c.matches) AmJoinHit(hits, m.rect, m.similarity, m.data, radius2);
    ASSERT_EQ(c.counts.size(), hits.size()) << c.name;
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(c.counts[i], hits[i].count) << c.name;
  }
  // Hits keep sums, not means: centres 30 and 11 + 40 = 51, widths 60 and 80, similarities 0.6 and
  // 0.8. Averaging needs the count and is done later.
  std::vector<CvAMHit> merged;
  AmJoinHit(merged, {0, 0, 60, 60}, 0.6, 7, radius2);
  AmJoinHit(merged, {11, 0, 80, 60}, 0.8, 7, radius2);
  ASSERT_EQ(1u, merged.size());
  EXPECT_EQ(30 + 51, merged[0].sumCentreX);
  EXPECT_EQ(140, merged[0].sumWidth);
  EXPECT_DOUBLE_EQ(1.4, merged[0].sumSimilarity);
}

// The callback forms return nothing and report through the error sink, so the tests read its last
// entry. ScanImage reports a null result list by its return value.
TEST_F(AmScan, RefusalsAreReported) {
  Show(AmTest::Texture(100, 100, 1));
  memory.ObjectRecognition(nullptr, nullptr);
  EXPECT_EQ(-27, AmErrorSink::Last().status);
  EXPECT_STREQ("CvAssociativeMemory::ObjectRecognition", AmErrorSink::Last().function);
  EXPECT_STREQ("The pointer of RcgAMFunc is NULL", AmErrorSink::Last().message);
  memory.ObjectTracking(nullptr, nullptr, false, 0, 0);
  EXPECT_STREQ("CvAssociativeMemory::ObjectTracking", AmErrorSink::Last().function);
  EXPECT_STREQ("The pointer of RcgAMFunc is NULL", AmErrorSink::Last().message);
  EXPECT_EQ(-11, memory.ScanImage(nullptr));

  AssociativeMemory uncreated;
  Recorder rec;
  uncreated.ObjectRecognition(&Recorder::Callback, &rec);
  // Not even the start event is sent when the memory was not created, whereas a picture too small
  // to scan still gets start and end.
  EXPECT_TRUE(rec.events.empty());
  EXPECT_STREQ("Associative memory is not created", AmErrorSink::Last().message);
  SimpleVector<AMScanResult> results;
  // An uncreated memory is no error for ScanImage: it gives 0 and an empty list.
  EXPECT_EQ(0, uncreated.ScanImage(&results));
  EXPECT_EQ(0, results.GetCount());
}

// A tracker starts on the one object of a 72 x 61 picture; frames of a picture too
// small to scan or search leave it without updates.
class AmTrackerLifetime : public AmScan {
 protected:
  // Runs one call of tracking on the picture; the number of trackers it reported.
  size_t Frame(const cv::Mat& picture) {
    // Every call uses a fresh recorder, so the count returned belongs to this frame alone, while
    // the deletion counter runs on through the whole test.
    Show(picture);
    Recorder rec;
    rec.attachUserValues = true;
    rec.deleted = &deleted;
    memory.ObjectTracking(&Recorder::Callback, &rec, false, 0.0, 0.0);
    EXPECT_EQ(kAmEventStart, rec.events.front().event);
    EXPECT_EQ(kAmEventEnd, rec.events.back().event);
    return rec.Of(kAmEventTracked).size();
  }
  // The size that yields two matches joined into one object, hence exactly one tracker.
  cv::Mat object = AmTest::Texture(72, 61, 1);
  // Both sides are below the 60-pixel minimum, so a frame of it can neither match nor update a
  // tracker.
  cv::Mat blank = cv::Mat(50, 50, CV_8UC1, cv::Scalar(90));
  int deleted = 0;
};

// The call that starts the tracker has number 0. Calls 1 to 40 still report it and call 41 drops
// it, releasing its user value at once. Its list entry remains, marked inactive.
TEST_F(AmTrackerLifetime, ATrackerNotUpdatedForFortyOneCallsIsDropped) {
  ASSERT_EQ(1u, Frame(object));
  for (int call = 1; call <= 40; ++call) ASSERT_EQ(1u, Frame(blank)) << call;
  EXPECT_EQ(0, deleted);
  EXPECT_EQ(0u, Frame(blank));
  EXPECT_EQ(1, deleted);
  EXPECT_EQ(0, memory.GetState()->trackList[0]->active);
}

// Thirty-nine empty calls are followed by an update on call 40, the last one possible. That
// restarts the waiting time: calls 41 to 80 keep the tracker and call 81 drops it.
TEST_F(AmTrackerLifetime, ATrackerUpdatedOnTheFortiethCallStays) {
  ASSERT_EQ(1u, Frame(object));
  for (int call = 1; call < 40; ++call) ASSERT_EQ(1u, Frame(blank)) << call;
  ASSERT_EQ(1u, Frame(object));
  EXPECT_EQ(1u, memory.GetState()->trackList[0]->updates);
  EXPECT_EQ(40u, memory.GetState()->trackList[0]->lastUpdate);
  // The object was joined to the waiting tracker and did not start a second one.
  EXPECT_EQ(1u, memory.GetState()->trackList.size());
  for (int call = 41; call <= 80; ++call) ASSERT_EQ(1u, Frame(blank)) << call;
  EXPECT_EQ(0, deleted);
  EXPECT_EQ(0u, Frame(blank));
  EXPECT_EQ(1, deleted);
}

// Two ways for user values to end with their memory: creating it anew, which also empties the
// tracker list, and destroying it at the end of the inner block. The tracker started in between is
// still alive, so the count ends at 2.
TEST_F(AmTrackerLifetime, UserValuesGoWithTheMemory) {
  ASSERT_EQ(1u, Frame(object));
  memory.Create(80, 80, 0);
  EXPECT_EQ(1, deleted);
  EXPECT_TRUE(memory.GetState()->trackList.empty());
  ASSERT_EQ(1u, Frame(object));
  {
    AssociativeMemory other;
    other.Create(80, 80, 0);
    other.SetImage(&object, nullptr);
    Recorder rec;
    rec.attachUserValues = true;
    rec.deleted = &deleted;
    other.ObjectTracking(&Recorder::Callback, &rec, false, 0.0, 0.0);
  }
  EXPECT_EQ(2, deleted);
}

// Pictures for finding a learned patch: an 80 x 80 patch of the baboon pasted into
// the home picture at a position that is a scan position of the full-size window.
struct Pasted {
  cv::Mat baboon = AmTest::LoadGray("baboon.jpg");
  cv::Mat home = AmTest::LoadGray("home.jpg");
  cv::Rect source{220, 40, 80, 80};
  bool Ready() const { return !baboon.empty() && !home.empty(); }
  // Works on a clone so that the shared home picture stays as loaded. The whole patch must lie
  // inside it, since OpenCV throws for a rectangle beyond the matrix.
  cv::Mat At(cv::Point where) const {
    cv::Mat scene = home.clone();
    // The target is a header over the scene's pixels with the patch's size and type, so copyTo
    // writes into the scene and allocates nothing new.
    baboon(source).copyTo(scene(cv::Rect(where.x, where.y, 80, 80)));
    return scene;
  }
};

// Loaded at first use, once the core runs.
const Pasted& ThePasted() {
  static const Pasted pictures;
  return pictures;
}

bool AmScan::LearnPastedPatch(int32_t value) {
  const Pasted& pasted = ThePasted();
  // Returns before the memory is touched, so the caller can skip the test when a picture is
  // missing.
  if (!pasted.Ready()) return false;
  Show(pasted.baboon);
  memory.Write(pasted.source.x, pasted.source.y, 80, 80, &value);
  return true;
}

TEST_F(AmScan, APatchLearnedFromOnePictureIsFoundWhereItWasPastedIntoAnother) {
  const int32_t value = 4242;
  if (!LearnPastedPatch(value)) GTEST_SKIP() << "baboon.jpg or home.jpg not in " << KTest::DataDir();
  const Pasted& p = ThePasted();
  const cv::Point where(150, 120);  // multiples of the 15-pixel step of 80-pixel windows
  Show(p.At(where));
  SimpleVector<AMScanResult> results;
  ASSERT_EQ(0, memory.ScanImage(&results));
  const AMScanResult* best = nullptr;
  for (int32_t i = 0; i < results.GetCount(); ++i) {
    const AMScanResult* r = results.Get(i);
    // Only results carrying the learned value count, and the most similar of them wins;
    // overlapping windows and other sizes may report it too.
    if (r->data == static_cast<uint32_t>(value) && (best == nullptr || r->similarity > best->similarity)) best = r;
  }
  ASSERT_NE(nullptr, best);
  EXPECT_GT(best->similarity, 0.5);
  const int32_t cx = best->x + (best->width >> 1), cy = best->y + (best->height >> 1);
  // Centres are compared because the best window may have another size than the patch. Seven
  // pixels is just under half the 15-pixel step.
  EXPECT_LE(std::abs(cx - (where.x + 40)), 7) << cx;
  EXPECT_LE(std::abs(cy - (where.y + 40)), 7) << cy;
}

TEST_F(AmScan, ATrackerFollowsALearnedPatchAcrossFrames) {
  const int32_t value = 17;
  if (!LearnPastedPatch(value)) GTEST_SKIP() << "baboon.jpg or home.jpg not in " << KTest::DataDir();
  const Pasted& p = ThePasted();
  for (int frame = 0; frame < 6; ++frame) {
    // After the first frame the patch mostly lies between scan positions, hence the tolerance of
    // 10 pixels around its centre, wider than in the single scan.
    const cv::Point where(150 + 6 * frame, 120 + 3 * frame);
    Show(p.At(where));
    Recorder rec;
    memory.ObjectTracking(&Recorder::Callback, &rec, false, 0.0, 0.0);
    bool seen = false;
    for (const CvAMResult& r : rec.Of(kAmEventTracked)) {
      // Objects of other values may have trackers as well. One tracker with the learned value near
      // the true centre is enough.
      if (r.data != value) continue;
      const int32_t cx = r.x + (r.width >> 1), cy = r.y + (r.height >> 1);
      if (std::abs(cx - (where.x + 40)) <= 10 && std::abs(cy - (where.y + 40)) <= 10) seen = true;
    }
    EXPECT_TRUE(seen) << "frame " << frame;
  }
  EXPECT_EQ(6u, memory.GetState()->frameCount);
}

// In the second frame the patch sits on the bottom edge, where no scan window of its
// size reaches, so no object is found; the tracker looks for it around its prediction.
TEST_F(AmScan, ATrackerNoObjectTookSearchesAroundItsPrediction) {
  const int32_t value = 31;
  if (!LearnPastedPatch(value)) GTEST_SKIP() << "baboon.jpg or home.jpg not in " << KTest::DataDir();
  const cv::Mat first = ThePasted().At(cv::Point(150, 120));
  Show(first);
  Recorder rec;
  memory.ObjectTracking(&Recorder::Callback, &rec, false, 0.0, 0.0);
  ASSERT_EQ(1u, memory.GetState()->trackList.size());
  // A reference into the tracker, not a copy: the checks after the second frame see what that
  // frame changed.
  const CvAMTrack& t = *memory.GetState()->trackList[0];
  ASSERT_EQ(value, t.data);
  // Starting a tracker does not count as an update, so the single update later must come from the
  // second frame.
  ASSERT_EQ(0u, t.updates);

  // 200 rows: windows of 80 start above row 120, the search window ends on the last row.
  Show(first(cv::Rect(0, 0, first.cols, 200)).clone());
  Recorder second;
  memory.ObjectTracking(&Recorder::Callback, &second, false, 0.0, 0.0);
  // Confirms that no object of this value was found, which leaves the tracker's own search as the
  // source of the update.
  for (const CvAMResult& r : second.Of(kAmEventObject)) EXPECT_NE(value, r.data);
  EXPECT_EQ(1u, t.updates);
  EXPECT_EQ(1u, t.lastUpdate);
  // The patch has not moved, so its centre is still 150 + 40 across and 120 + 40 down.
  EXPECT_LE(std::abs(t.centreX - 190), 8) << t.centreX;
  EXPECT_LE(std::abs(t.centreY - 160), 8) << t.centreY;
  EXPECT_EQ(1u, second.Of(kAmEventTracked).size());
}

// A well-used patch that has faded from where its tracker looks is learned again
// there, reported with the tracker's user slot.
TEST_F(AmScan, AFadedTrackedPatchIsRelearned) {
  const int32_t value = 41;
  if (!LearnPastedPatch(value)) GTEST_SKIP() << "baboon.jpg or home.jpg not in " << KTest::DataDir();
  const Pasted& p = ThePasted();
  cv::Rect r;
  // Sixty matching reads build up the use of the entry, so that it counts as well used when the
  // tracker later loses it.
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(1, memory.Read(p.source.x, p.source.y, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, false));
  Show(p.At(cv::Point(150, 120)));
  Recorder first;
  memory.ObjectTracking(&Recorder::Callback, &first, false, 0.0, 0.0);
  ASSERT_EQ(1u, memory.GetState()->trackList.size());
  const uint32_t entries = memory.GetEntryCount();

  Show(p.home(cv::Rect(0, 0, p.home.cols, 200)).clone());  // the patch is gone
  Recorder second;
  // Learning is switched on for this second frame only; the first just starts the tracker.
  memory.ObjectTracking(&Recorder::Callback, &second, true, 2.0, 0.0);
  const std::vector<CvAMResult> learned = second.Of(kAmEventLearned);
  ASSERT_EQ(1u, learned.size());
  EXPECT_EQ(value, learned[0].data);
  // The slot's address ties the event to this very tracker, which shows that the learning came
  // from it and not from a found object.
  EXPECT_EQ(&memory.GetState()->trackList[0]->user, learned[0].userSlot);
  EXPECT_LT(learned[0].similarity, 0.5);
  EXPECT_GT(memory.GetEntryCount(), entries);
}

// Objects found at other window sizes are not written, so each learned record has the memory's own
// 80 x 80 size and fits the picture's width.
TEST_F(AmScan, TrackingWithLearningWritesObjectsOfTheWindowSize) {
  const int32_t value = 23;
  if (!LearnPastedPatch(value)) GTEST_SKIP() << "baboon.jpg or home.jpg not in " << KTest::DataDir();
  const Pasted& p = ThePasted();
  const uint64_t writesBefore = memory.GetOperationCount();
  Show(p.At(cv::Point(150, 120)));
  Recorder rec;
  // Every object is below a threshold of 2: those near the window's size are learned.
  memory.ObjectTracking(&Recorder::Callback, &rec, true, 2.0, 0.0);
  const std::vector<CvAMResult> learned = rec.Of(kAmEventLearned);
  ASSERT_FALSE(learned.empty());
  for (const CvAMResult& r : learned) {
    EXPECT_EQ(value, r.data);
    EXPECT_EQ(80, r.width);
    EXPECT_EQ(80, r.height);
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + 80, current.cols);
    // The record holds the entry count at the time of learning. It can't exceed the final one and
    // is at least 4, the root and one path of three levels.
    EXPECT_LE(r.entryCount, memory.GetEntryCount());
    EXPECT_GE(r.entryCount, 4u);
  }
  EXPECT_GT(memory.GetOperationCount(), writesBefore);
  Recorder quiet;
  // Same picture and threshold with learning switched off: the flag alone must stop the writing.
  memory.ObjectTracking(&Recorder::Callback, &quiet, false, 2.0, 0.0);
  EXPECT_TRUE(quiet.Of(kAmEventLearned).empty());
}

}  // namespace

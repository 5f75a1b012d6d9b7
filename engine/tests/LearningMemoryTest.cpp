// An instance written into a model's associative memory and found again by a scan.
#include "LearningMemory.h"
#include "RecognitionFixtures.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::AMScanResult;
using Kestrel::Orbiscan::Internal::ImageMedia;
using Kestrel::Orbiscan::Internal::ImageMediaWithMask;
using Kestrel::Orbiscan::Internal::MemoryCandidate;
using Kestrel::Orbiscan::Internal::ReadMemoryCandidates;
using Kestrel::Orbiscan::Internal::SimpleVector;
using Kestrel::Orbiscan::Internal::WriteInstanceToMemory;

// The writer is given the memory but not the model, so the test passes the instance's id along and
// stores the returned box itself. The scan then turns the id found in the memory back into an
// instance index.
TEST(LearningMemory, SquareInsideThePictureIsWrittenAndFoundAgain) {
  Image picture = GrayImageOf(TexturedPicture(320, 240, 8));
  ModelPtr model = NewModel();
  AddInstance(model.get(), {true, false, 0, 20}, 0);
  std::unique_ptr<OBShape> outline(NewSquare(160, 120, 100));
  ImageMedia media(picture.get());
  OBBox box{};
  const uint32_t before = model->Memory().GetEntryCount();
  EXPECT_EQ(1, WriteInstanceToMemory(&media, outline.get(), &model->Memory(), &box,
                                     static_cast<int32_t>(model->GetInstance(0)->id)));
  EXPECT_GT(model->Memory().GetEntryCount(), before);
  EXPECT_DOUBLE_EQ(100.0, box.Width);
  EXPECT_DOUBLE_EQ(100.0, box.Height);
  model->GetInstance(0)->box = box;

  SimpleVector<AMScanResult> hits;
  SimpleVector<MemoryCandidate> candidates;
  ReadMemoryCandidates(model.get(), picture.get(), &hits, &candidates);
  ASSERT_GT(candidates.GetCount(), 0);
  // The two lists run in parallel: candidate i carries the similarity of hit i as its score.
  ASSERT_EQ(hits.GetCount(), candidates.GetCount());
  bool near = false;
  for (int32_t i = 0; i < candidates.GetCount(); ++i) {
    const MemoryCandidate& c = *candidates.Get(i);
    EXPECT_EQ(0, c.instanceIndex);
    EXPECT_EQ(hits.Get(i)->similarity, c.score);
    // One positive score is enough; a candidate scoring zero does not fail the test.
    near = near || c.score > 0.0;
  }
  EXPECT_TRUE(near);

  // A hit under an id no instance has: the model does not fit its memory.
  model->GetInstance(0)->id = 77;
  // The memory's entries still carry the id they were written under, so the scan meets an id it
  // cannot turn into an index and throws instead of dropping the hit.
  EXPECT_EQ(L"Model structure is corrupted",
            Catch([&] { ReadMemoryCandidates(model.get(), picture.get(), &hits, &candidates); }).message);
}

TEST(LearningMemory, NothingIsWrittenOutsideThePictureOrWithoutPoints) {
  Image picture = GrayImageOf(TexturedPicture(320, 240, 8));
  ModelPtr model = NewModel();
  ImageMedia media(picture.get());
  OBBox box{};
  std::unique_ptr<OBShape> leaving(NewSquare(300, 120, 100)), empty(new OBShape());
  const uint32_t before = model->Memory().GetEntryCount();
  // A square of side 100 at x = 300 leaves a picture 320 wide. The call still returns 1, so only
  // the entry count shows that nothing was written; without points it returns 0.
  EXPECT_EQ(1, WriteInstanceToMemory(&media, leaving.get(), &model->Memory(), &box, 1));
  EXPECT_EQ(before, model->Memory().GetEntryCount());
  EXPECT_EQ(0, WriteInstanceToMemory(&media, empty.get(), &model->Memory(), &box, 1));
  Image rgbMask = NewImage(kpfRgb, 320, 240);
  // The mask has the picture's size, so only its pixel format is wrong. Building the media does
  // not throw; the refusal comes from the write.
  ImageMediaWithMask masked(picture.get(), rgbMask.get());
  const Thrown refused = Catch([&] { WriteInstanceToMemory(&masked, leaving.get(), &model->Memory(), &box, 1); });
  EXPECT_EQ(-10, refused.code);
  EXPECT_EQ(L"pMedia", refused.message);
  EXPECT_EQ(L"pMedia", Catch([&] { WriteInstanceToMemory(nullptr, leaving.get(), &model->Memory(), &box, 1); }).param);
}

}  // namespace
}  // namespace EngineTest

// Learning: statuses, ids and outlines of the items of one call, and its refusals.
#include "OBEngineParameters.h"
#include "RecognitionFixtures.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::OBShape;

// Members are built in this order and destroyed in reverse: picture needs pixels to be ready, and
// shelf outlives the engine that models are added to.
struct LearningFixture : ::testing::Test {
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  cv::Mat pixels = TexturedPicture(320, 240, 11);
  Image picture = GrayImageOf(pixels);
  ModelPtr model = NewModel();

  // A mask of the picture's size, 255 inside r and 0 elsewhere. mask(r) is a view on the same
  // pixels, so setTo changes the mask itself; r must lie inside the picture or OpenCV throws.
  cv::Mat RectMask(cv::Rect r) const {
    cv::Mat mask = cv::Mat::zeros(pixels.size(), CV_8UC1);
    mask(r).setTo(255);
    return mask;
  }
};

// None passes a null mask pointer, which means no restriction; Empty passes a real mask of zeros,
// which is a failure.
enum class MaskKind { None, Region, Empty };
enum class OutlineKind { None, Square, Crossed };

struct ItemCase {
  const char* name;
  MaskKind mask;
  OutlineKind outline;
  int32_t status;
};

// An outline wins over a mask: with both valid the learned shape is the outline, and with both bad
// the status names the outline.
TEST_F(LearningFixture, StatusOfEachItemFollowsItsMaskAndOutline) {
  const ItemCase cases[] = {
      {"neither: the whole picture", MaskKind::None, OutlineKind::None, 1},
      {"mask only", MaskKind::Region, OutlineKind::None, 1},
      {"outline only", MaskKind::None, OutlineKind::Square, 1},
      {"mask and outline", MaskKind::Region, OutlineKind::Square, 1},
      {"empty mask", MaskKind::Empty, OutlineKind::None, OB_UPDATE_STATUS_EMPTY_MASK},
      {"invalid outline", MaskKind::None, OutlineKind::Crossed, OB_UPDATE_STATUS_INVALID_OUTLINE},
      {"empty mask and invalid outline", MaskKind::Empty, OutlineKind::Crossed, OB_UPDATE_STATUS_INVALID_OUTLINE},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case keeps the expected count at 0 or 1 and the first id at 0.
    ModelPtr m = NewModel();
    Image mask = c.mask == MaskKind::None ? nullptr
                 : c.mask == MaskKind::Region ? MaskOf(RectMask({60, 40, 150, 120}))
                                              : MaskOf(cv::Mat::zeros(pixels.size(), CV_8UC1));
    std::unique_ptr<OBShape> outline;
    if (c.outline == OutlineKind::Square) outline.reset(NewSquare(160, 120, 100));
    if (c.outline == OutlineKind::Crossed) {
      outline.reset(new OBShape());
      // A bow tie: its edges cross.
      outline->MutablePoints() = {{50, 50}, {150, 150}, {150, 50}, {50, 150}};
    }
    Kestrel::Images::KImage* masks[] = {mask.get()};
    OBShape* shapes[] = {outline.get()};
    // The call must overwrite the 99. A learned first item and a failed one both report id 0, so
    // only the status tells them apart.
    uint32_t id = 99;
    int32_t status = 0;
    engine->UpdateModel(m.get(), picture.get(), 1, masks, shapes, &id, &status);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.status == 1 ? 1 : 0, m->GetInstanceCount());
    EXPECT_EQ(c.status == 1 ? 0u : 0u, id);  // the first id of a new model is 0
    // A failed item leaves no instance to look at.
    if (c.status != 1) continue;
    const std::vector<KPointD>& learned = m->GetInstance(0)->shape->Points();
    if (outline) {
      EXPECT_EQ(outline->Points().size(), learned.size());  // the outline unchanged
      EXPECT_DOUBLE_EQ(outline->Points()[0].X, learned[0].X);
    } else if (mask) {
      // The hull of the mask's rectangle.
      for (const KPointD& p : learned) {
        // The rectangle starts at x = 60 and is 150 wide, so its last column is 60 + 150 - 1 =
        // 209.
        EXPECT_GE(p.X, 60);
        EXPECT_LE(p.X, 209);
      }
    } else {
      // With neither mask nor outline the shape is the picture's four corners in pixel
      // coordinates, so the far corner of 320 x 240 is (319, 239).
      ASSERT_EQ(4u, learned.size());
      EXPECT_DOUBLE_EQ(319.0, learned[2].X);
      EXPECT_DOUBLE_EQ(239.0, learned[2].Y);
    }
  }
}

TEST_F(LearningFixture, ItemsOfOneCallGetConsecutiveIdsAndFailedItemsUseNone) {
  Image empty = MaskOf(cv::Mat::zeros(pixels.size(), CV_8UC1));
  Image left = MaskOf(RectMask({10, 10, 140, 200})), right = MaskOf(RectMask({170, 10, 140, 200}));
  // A flat region yields no keypoints.
  cv::Mat flat = pixels.clone();
  // The clone matters: a plain cv::Mat copy shares its pixels, and this would flatten the
  // fixture's pixels too. The flat area covers 0 to 99 on both axes, so the corner mask, 10 to 69,
  // lies wholly inside it.
  flat(cv::Rect(0, 0, 100, 100)).setTo(128);
  Image flatPicture = GrayImageOf(flat);
  Image corner = MaskOf(RectMask({10, 10, 60, 60}));
  Kestrel::Images::KImage* masks[] = {left.get(), empty.get(), right.get(), corner.get()};
  // The sevens show that failed items get their id written as 0 rather than left alone.
  uint32_t ids[4] = {7, 7, 7, 7};
  OBUpdateStatus statuses[4] = {};
  engine->UpdateModel(model.get(), flatPicture.get(), 4, masks, nullptr, ids, statuses);
  EXPECT_EQ(OB_UPDATE_STATUS_LEARNED, statuses[0]);
  EXPECT_EQ(OB_UPDATE_STATUS_EMPTY_MASK, statuses[1]);
  EXPECT_EQ(OB_UPDATE_STATUS_LEARNED, statuses[2]);
  EXPECT_EQ(OB_UPDATE_STATUS_NO_FEATURES, statuses[3]);
  EXPECT_EQ(0u, ids[0]);
  EXPECT_EQ(0u, ids[1]);
  EXPECT_EQ(1u, ids[2]);
  EXPECT_EQ(0u, ids[3]);
  EXPECT_EQ(2, model->GetInstanceCount());
  // A later call goes on counting.
  uint32_t next = 0;
  int32_t status = 0;
  // Two items were learned before and two failed, so the next id is 2, not 4. Both arrays may be
  // null as a whole.
  engine->UpdateModel(model.get(), picture.get(), 1, nullptr, nullptr, &next, &status);
  EXPECT_EQ(2u, next);
}

// The outputs start at 5 and 6 so that any write to them would show.
TEST_F(LearningFixture, CountZeroLearnsAndWritesNothing) {
  uint32_t id = 5;
  int32_t status = 6;
  engine->UpdateModel(model.get(), picture.get(), 0, nullptr, nullptr, &id, &status);
  EXPECT_EQ(5u, id);
  EXPECT_EQ(6, status);
  EXPECT_EQ(0, model->GetInstanceCount());
}

TEST_F(LearningFixture, TextureTemplatesOnlyInLearningModeTwo) {
  // Each mode gets its own engine and model. The values 3 and -1 still learn, just without a
  // texture template.
  for (int32_t mode : {0, 1, 2, 3, -1}) {
    SCOPED_TRACE(mode);
    EnginePtr e = NewEngine();
    SetParameter(e.get(), OB_PARAMETER_LRN_MODE, mode);
    ModelPtr m = NewModel();
    uint32_t id = 0;
    int32_t status = 0;
    e->UpdateModel(m.get(), picture.get(), 1, nullptr, nullptr, &id, &status);
    ASSERT_EQ(1, status);
    EXPECT_EQ(mode == 2, m->GetInstance(0)->textureTemplate != nullptr);
  }
}

TEST_F(LearningFixture, RefusalsComeInTheirOrder) {
  uint32_t id = 3;
  int32_t status = 3;
  // Both output pointers are null here, yet the ids are named, which shows they are checked first.
  EXPECT_EQ(L"arRefIds", Catch([&] { engine->UpdateModel(model.get(), picture.get(), 1, nullptr, nullptr, nullptr, nullptr); }).param);
  EXPECT_EQ(L"arUpdateStatuses", Catch([&] { engine->UpdateModel(model.get(), picture.get(), 1, nullptr, nullptr, &id, nullptr); }).param);

  // A model held by an engine is refused before any status is written.
  ModelPtr held = NewModel();
  engine->UpdateModel(held.get(), picture.get(), 1, nullptr, nullptr, &id, &status);
  AddModel(engine.get(), held, 1, shelf);
  OBModel* inEngine = engine->Models()[0];
  // The learning call above wrote both values, so they are reset; otherwise the checks below could
  // not tell whether the refused call touched them.
  id = 3;
  status = 3;
  const Thrown locked = Catch([&] { engine->UpdateModel(inEngine, picture.get(), 1, nullptr, nullptr, &id, &status); });
  EXPECT_EQ(-7, locked.code);
  EXPECT_EQ(L"Model is locked", locked.message);
  EXPECT_EQ(3, status);
  EXPECT_EQ(3u, id);

  // Masks: another pixel format ends the call (-13); another size is refused (-10).
  Image rgbMask = NewImage(kpfRgb, 320, 240);
  Image smallMask = MaskOf(cv::Mat(120, 160, CV_8UC1, cv::Scalar(255)));
  Kestrel::Images::KImage* rgb[] = {rgbMask.get()};
  const Thrown format = Catch([&] { engine->UpdateModel(model.get(), picture.get(), 1, rgb, nullptr, &id, &status); });
  EXPECT_EQ(-13, format.code);
  EXPECT_EQ(L"Pixel format of hMask is not kpfGrayscale", format.message);
  Kestrel::Images::KImage* small[] = {smallMask.get()};
  EXPECT_EQ(-10, Catch([&] { engine->UpdateModel(model.get(), picture.get(), 1, small, nullptr, &id, &status); }).code);
  // This model took part in the refusals above except the locked one, and none may leave an
  // instance behind.
  EXPECT_EQ(0, model->GetInstanceCount());
}

}  // namespace
}  // namespace EngineTest

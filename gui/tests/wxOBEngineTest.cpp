// The engine wrappers over the real engine: learning, recognition and its results,
// segmentation and its cached images, and the tear-down of everything the engine owns.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <wx/object.h>

#include "BoxScene.h"
#include "EngineFixtures.h"
#include "KCore.h"
#include "OBModelClass.h"
#include "RecognitionFixtures.h"
#include "WxCaught.h"
#include "wxOBEngine.h"

using namespace Kestrel;
using Kestrel::Images::wxKImage;
using Kestrel::Orbiscan::wxOBEngine;
using Kestrel::Orbiscan::wxOBModel;
using Kestrel::Orbiscan::wxOBRecognitionDetails;
using Kestrel::Orbiscan::wxOBShape;
using KGuiTest::BoxScene;
using KGuiTest::CatchWx;
using KGuiTest::ExpectThrown;

// Exact comparison without tolerance, so the vector comparisons in the learning test demand
// identical coordinates. It has to stay outside the unnamed namespace: std::vector's own
// comparison finds it by argument-dependent lookup, which does not look in there.
static bool operator==(const KPointD& a, const KPointD& b) { return a.X == b.X && a.Y == b.Y; }

namespace {

using Details = wxOBEngine::OBRecognition::RecognitionDetailsCollection;

// Tells whether a wx object has been destroyed without touching it afterwards: the
// object holds one reference to the witness and drops it in wxObject's destructor.
class DeathWitness {
 public:
  // The data starts with a count of 1, which is the witness's own reference, and IncRef makes it 2
  // for the watched object. SetRefData stores the pointer without counting it, so the extra IncRef
  // is what the object's destructor later gives back. SetRefData also overwrites whatever was
  // there, so watch only objects that carry no reference data, and put one witness on an object at
  // a time.
  explicit DeathWitness(wxObject* watched) : data_(new wxObjectRefData()) {
    data_->IncRef();
    watched->SetRefData(data_);
  }
  // If the watched object is still alive, it keeps the data and frees it when it dies; otherwise
  // this drops the last reference. A copied witness would drop the same reference twice, hence the
  // deleted copy operations.
  ~DeathWitness() { data_->DecRef(); }
  DeathWitness(const DeathWitness&) = delete;
  DeathWitness& operator=(const DeathWitness&) = delete;
  // The count is 2 while the object lives and 1 once only the witness holds the data. The watched
  // pointer is not needed here, so asking is valid after the object's deletion.
  bool Gone() const { return data_->GetRefCount() == 1; }

 private:
  wxObjectRefData* data_;
};

// A failed creation is thrown by wxKCheck before a wrapper is built around the null handle.
std::unique_ptr<wxOBEngine> NewEngine() {
  HKObject handle = nullptr;
  wxKCheck(OBEngineCreate(&handle));
  return std::make_unique<wxOBEngine>(handle, true);
}

// A picture the engine keeps on its native side and a non-claiming wrapper of it.
struct Picture {
  // One channel gives a grayscale image, any other channel count is treated as RGB.
  explicit Picture(const cv::Mat& pixels)
      : native(pixels.channels() == 1 ? EngineTest::GrayImageOf(pixels) : EngineTest::RgbImageOf(pixels)),
        wrapper(wxKImage::FromHandle(native->GetHandle(), false)) {}
  // The order of these two members matters: the wrapper is built from the native image's handle,
  // and since it does not claim that handle, the native image must be destroyed after it.
  EngineTest::Image native;
  std::unique_ptr<wxKImage> wrapper;
};

// An engine that recognises a seeded textured picture, learned whole: results without
// any data file.
struct TexturedRecognition {
  // The members below are initialised before this body runs, so the engine and the picture are
  // ready and only the model has to be made. One item with null mask and outline arrays learns the
  // whole picture. The status is checked with EXPECT because the ASSERT macros cannot be used in a
  // constructor. The tests rely on the model id 3 given here.
  TexturedRecognition() {
    model.reset(engine->CreateModel());
    uint32_t refId = 0;
    int32_t status = 0;
    engine->GetLearning()->UpdateModel(model.get(), picture.wrapper.get(), 1, nullptr, nullptr, &refId, &status);
    EXPECT_EQ(engine->GetRecognition()->AddModel(model.get(), 3), OB_MODEL_STATUS_OK);
  }
  bool Recognize() { return engine->GetRecognition()->Recognize(picture.wrapper.get()); }
  // Fetched anew on each call, so it stays correct after InitMembers has replaced the collection.
  Details* Results() const { return engine->GetRecognition()->GetRecognitionDetails(); }

  Picture picture{EngineTest::TexturedPicture(160, 120, 5)};
  // Declared before the engine, so it is freed after the engine has let it go.
  std::unique_ptr<wxOBModel> model;
  std::unique_ptr<wxOBEngine> engine = NewEngine();
};

TEST(WxOBEngine, BoxLearnedFromItsPictureIsFoundWhereTheReferencePutsIt) {
  std::unique_ptr<BoxScene> box = BoxScene::Load();
  if (!box) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
  const std::vector<cv::Point2f> reference = box->ReferenceCorners();
  ASSERT_EQ(reference.size(), 4u);

  EXPECT_EQ(box->LearnAndAdd(), OB_MODEL_STATUS_OK);
  ASSERT_TRUE(box->generalized);
  EXPECT_TRUE(box->generalized->IsClaimed());
  EXPECT_FALSE(box->generalized->IsEmpty());
  wxOBEngine::OBRecognition* recognition = box->engine->GetRecognition();
  // With a null array the call just returns the number of models.
  EXPECT_EQ(recognition->GetModelIds(nullptr), 1);

  ASSERT_TRUE(recognition->Recognize(box->scene.get()));
  Details* results = recognition->GetRecognitionDetails();
  ASSERT_EQ(results->GetCount(), 1);
  wxOBRecognitionDetails* found = results->Get(0);
  EXPECT_EQ(found->GetModelId(), KGuiTest::kBoxModelId);
  EXPECT_FALSE(found->IsTracked());
  EXPECT_GT(found->GetScore(), 0.0);
  EXPECT_EQ(found->GetOwner(), box->engine.get());
  // Ownership forms a chain: the shape's owner is the details wrapper, whose owner is the engine.
  // The shape wrapper does not claim its handle, so deleting it leaves the native shape alone.
  wxOBShape* outline = found->GetShape();
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->GetOwner(), found);
  EXPECT_FALSE(outline->IsClaimed());
  // The corners may lie up to 10 pixels from the reference, as recognition does not reproduce them
  // exactly.
  EXPECT_LT(KGuiTest::CornerDistance(KGuiTest::PointsOf(*outline), reference), 10.0);
}

TEST(WxOBEngine, EveryRecognitionAndModelChangeGivesNewResultWrappers) {
  TexturedRecognition r;
  ASSERT_TRUE(r.Recognize());
  ASSERT_GE(r.Results()->GetCount(), 1);
  wxOBRecognitionDetails* first = r.Results()->Get(0);
  // Asking twice gives the same wrapper, so the loop below can put a witness on the shape and know
  // that it watches the one the details hold.
  EXPECT_EQ(first->GetShape(), first->GetShape());

  auto emptyModel = std::unique_ptr<wxOBModel>(r.engine->CreateModel());
  wxOBEngine::OBRecognition* recognition = r.engine->GetRecognition();
  struct Change {
    const char* what;
    std::function<void()> run;
    bool replaces;
  };
  // The removal comes last: it leaves the engine without models.
  const Change changes[] = {
      {"an empty model is not added",
       [&] { EXPECT_EQ(recognition->AddModel(emptyModel.get(), 9), OB_MODEL_STATUS_EMPTY); }, false},
      {"a refused id", [&] { EXPECT_TRUE(CatchWx([&] { recognition->AddModel(r.model.get(), 3); })); }, false},
      {"a refused removal", [&] { EXPECT_TRUE(CatchWx([&] { recognition->RemoveModel(42); })); }, false},
      {"recognition", [&] { EXPECT_TRUE(r.Recognize()); }, true},
      {"removal", [&] { recognition->RemoveModel(3); }, true},
  };
  // Each round recognises first, which yields fresh wrappers without a witness, then watches the
  // first result and its shape while the change runs. The refused changes work because id 3 is
  // already taken by the fixture's model and id 42 was never added.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_TRUE(r.Recognize());
    wxOBRecognitionDetails* before = r.Results()->Get(0);
    DeathWitness details(before), shape(before->GetShape());
    // The counter shows whether the collection was touched at all, even if it ended up with the
    // same content.
    const int32_t changeCount = r.Results()->GetChangeCount();
    change.run();
    EXPECT_EQ(details.Gone(), change.replaces);
    EXPECT_EQ(shape.Gone(), change.replaces);
    // Pointers are compared only when the wrappers should have survived. After a replacement a new
    // wrapper may be allocated at the old address, so a differing pointer would prove nothing
    // there; the witnesses decide that case.
    if (!change.replaces) {
      EXPECT_EQ(r.Results()->Get(0), before);
      EXPECT_EQ(r.Results()->GetChangeCount(), changeCount);
    }
  }
  // Without models nothing is recognised and the collection stays empty.
  EXPECT_FALSE(r.Recognize());
  EXPECT_EQ(r.Results()->GetCount(), 0);
  EXPECT_EQ(recognition->AddModel(r.model.get(), 3), OB_MODEL_STATUS_OK);
  ASSERT_TRUE(r.Recognize());
  DeathWitness beforeClear(r.Results()->Get(0));
  recognition->ClearModels();
  EXPECT_TRUE(beforeClear.Gone());
  // The engine keeps its last results until it recognises again; the wrappers are new.
  int32_t engineCount = -1;
  // Starting from -1 shows that the call really wrote the count. The wrapper's count is then
  // compared with the engine's answer, not with a fixed number.
  ASSERT_EQ(OBRecGetRecognitionDetailsCount(r.engine->GetHandle(), &engineCount), 0);
  EXPECT_EQ(r.Results()->GetCount(), engineCount);
  EXPECT_EQ(recognition->GetModelIds(nullptr), 0);
}

TEST(WxOBEngine, NullArgumentsAreRefusedInOrderBeforeTheEngineIsCalled) {
  // The engine's frame size is not set: a native call would fail with another text.
  std::unique_ptr<wxOBEngine> engine = NewEngine();
  std::unique_ptr<wxOBModel> model(engine->CreateModel());
  Picture picture(EngineTest::TexturedPicture(32, 24, 1));
  wxKImage* image = picture.wrapper.get();
  wxKImage *out1 = nullptr, *out2 = nullptr;
  int32_t status = 0;
  wxOBEngine::OBSegmentation* s = engine->GetSegmentation();
  wxOBEngine::OBLearning* l = engine->GetLearning();
  wxOBEngine::OBRecognition* r = engine->GetRecognition();
  struct Refusal {
    const char* param;
    std::function<void()> call;
  };
  // The arguments before the named one are valid and the ones after it are mostly null as well, so
  // a row passes only if the checks run in parameter order. For example, Segment with an image and
  // &out1 but two nulls must name pBackground, not pSegmented.
  const Refusal refusals[] = {
      {"pImage", [&] { s->LearnBackground(nullptr, nullptr); }},
      {"pBackground", [&] { s->LearnBackground(image, nullptr); }},
      {"pImage", [&] { s->Segment(nullptr, nullptr, nullptr, nullptr); }},
      {"pMask", [&] { s->Segment(image, nullptr, nullptr, nullptr); }},
      {"pBackground", [&] { s->Segment(image, &out1, nullptr, nullptr); }},
      {"pSegmented", [&] { s->Segment(image, &out1, &out2, nullptr); }},
      {"pModel", [&] { l->UpdateModel(nullptr, nullptr, 1, nullptr, nullptr, nullptr, nullptr); }},
      {"pImage", [&] { l->UpdateModel(model.get(), nullptr, 1, nullptr, nullptr, nullptr, nullptr); }},
      {"pModel", [&] { l->RemoveFromModel(nullptr, 1); }},
      {"pModel", [&] { l->GeneralizeModel(nullptr, &status); }},
      {"pModel", [&] { r->AddModel(nullptr, 1); }},
      {"pImage", [&] { r->Recognize(nullptr); }},
  };
  // Class, code, message and parameter name are all compared, which tells the wrapper's refusal
  // from one made by the engine.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.param);
    ExpectThrown(CatchWx(refusal.call), "wxKArgumentNullException", K_E_ARGUMENT_NULL,
                 wxString(refusal.param) + " is NULL", refusal.param);
  }
  // Past the checks the engine's own refusal arrives with its text.
  ExpectThrown(CatchWx([&] { s->LearnBackground(image, &out1); }), "wxKInvalidOperationException",
               K_E_INVALID_OPERATION, "Image size is not set", "");
}

TEST(WxOBEngine, LearningPassesEachItemsHandlesAndNullForMissingArrays) {
  std::unique_ptr<wxOBEngine> engine = NewEngine();
  wxOBEngine::OBLearning* learning = engine->GetLearning();
  Picture picture(EngineTest::TexturedPicture(160, 120, 9));
  wxOBShape outline;
  for (const KPointD& p : {KPointD{20, 20}, KPointD{130, 25}, KPointD{120, 100}, KPointD{25, 90}})
    outline.GetPoints()->Add(p);

  // The reference: one item learned by the flat call without mask or outline.
  std::unique_ptr<wxOBModel> whole(engine->CreateModel());
  uint32_t wholeId = 0;
  int32_t wholeStatus = 0;
  ASSERT_EQ(OBLrnUpdateModel(engine->GetHandle(), whole->GetHandle(), picture.native->GetHandle(), &wholeId,
                             &wholeStatus), 0);
  using Kestrel::Orbiscan::Internal::OBModel;
  // The points the engine stores when no outline is given; they are what the instances learned
  // without an outline must equal.
  const std::vector<KPointD> frame = OBModel::FromHandle(whole->GetHandle())->GetInstance(0)->shape->Points();

  std::unique_ptr<wxOBModel> model(engine->CreateModel());
  EXPECT_TRUE(model->IsClaimed());
  EXPECT_TRUE(model->IsEmpty());
  uint32_t refIds[2] = {0, 0};
  int32_t statuses[2] = {0, 0};
  learning->UpdateModel(model.get(), picture.wrapper.get(), 2, nullptr, nullptr, refIds, statuses);
  // A null element inside a given array must act like a missing array for that item. The two calls
  // add four instances in order: 0 and 1 from the null array, 2 from the null element, and 3 with
  // the outline.
  wxOBShape* shapes[] = {nullptr, &outline};
  uint32_t mixedIds[2] = {0, 0};
  learning->UpdateModel(model.get(), picture.wrapper.get(), 2, nullptr, shapes, mixedIds, statuses);
  EXPECT_EQ(statuses[0], OB_MODEL_STATUS_OK);
  EXPECT_EQ(statuses[1], OB_MODEL_STATUS_OK);

  // Looks at the engine's model directly, past the wrapper. The pointer is used again after the
  // removal, so the model wrapper has to stay alive until the end of the test.
  const OBModel* native = OBModel::FromHandle(model->GetHandle());
  ASSERT_EQ(native->GetInstanceCount(), 4);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(native->GetInstance(i)->shape->Points(), frame) << "instance " << i;
  EXPECT_EQ(native->GetInstance(3)->shape->Points(), KGuiTest::PointsOf(outline));

  // Removal takes out exactly the instance of the id given.
  EXPECT_GE(learning->RemoveFromModel(model.get(), mixedIds[1]), 0);
  ASSERT_EQ(native->GetInstanceCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(native->GetInstance(i)->id, mixedIds[1]);
  // The id went with its instance, so removing it a second time throws.
  EXPECT_TRUE(CatchWx([&] { learning->RemoveFromModel(model.get(), mixedIds[1]); }));

  // A model without instances is not generalised.
  std::unique_ptr<wxOBModel> empty(engine->CreateModel());
  int32_t status = 0;
  // An empty model is reported by a null result and the status, not by an exception.
  EXPECT_EQ(learning->GeneralizeModel(empty.get(), &status), nullptr);
  EXPECT_EQ(status, OB_MODEL_STATUS_EMPTY);
}

TEST(WxOBEngine, ModelBlobsTravelAndALockedModelRefusesALoad) {
  TexturedRecognition r;
  const uint32_t size = r.model->GetSize();
  std::vector<uint8_t> blob(size);
  EXPECT_EQ(r.model->SaveToMemory(blob.data(), size), size);
  // This copy is never added to the engine, so it accepts the load that the fixture's own model
  // refuses below.
  std::unique_ptr<wxOBModel> copy(r.engine->CreateModel());
  copy->LoadFromMemory(blob.data(), size);
  EXPECT_FALSE(copy->IsEmpty());
  EXPECT_EQ(copy->GetSize(), size);
  // The added model is the engine's for now.
  ExpectThrown(CatchWx([&] { r.model->LoadFromMemory(blob.data(), size); }), "wxKInvalidOperationException",
               K_E_INVALID_OPERATION, "Model is locked", "");
}

// A static textured scene with noise, and a red block moving in over it.
class SegmentationScene {
 public:
  SegmentationScene(int width, int height) : width_(width), height_(height) {
    cv::cvtColor(EngineTest::TexturedPicture(width, height, 11), scene_, cv::COLOR_GRAY2RGB);
  }
  // Step 0 is the bare scene; a later step puts the block at x = 4 * step. At 160 by 120, step 8
  // paints a 40 by 40 block at (32, 30). The block must stay inside the picture, or OpenCV throws
  // on the rectangle. The clone keeps the block out of scene_, which later frames start from.
  Picture Frame(int step) {
    cv::Mat frame = scene_.clone();
    if (step > 0) frame(cv::Rect(4 * step, height_ / 4, width_ / 4, height_ / 3)).setTo(cv::Scalar(230, 40, 40));
    cv::Mat noise(height_, width_, CV_8UC3);
    // The upper bound is exclusive, so each channel gains 0 to 2. The generator moves on with each
    // frame, so two frames of the same step still differ slightly.
    rng_.fill(noise, cv::RNG::UNIFORM, 0, 3);
    return Picture(frame + noise);
  }

 private:
  int width_, height_;
  cv::Mat scene_;
  // The fixed seed makes the sequence of frames the same in every run.
  cv::RNG rng_{7};
};

TEST(WxOBEngine, SegmentationKeepsOneWrapperPerEngineImageUntilTheSizeChanges) {
  std::unique_ptr<wxOBEngine> engine = NewEngine();
  wxOBEngine::OBSegmentation* s = engine->GetSegmentation();
  SegmentationScene scene(160, 120);
  s->SetImageSize({160, 120});
  EXPECT_EQ(s->GetImageSize().Width, 160);

  wxKImage* learned = nullptr;
  bool needMore = true;
  // Learning takes several frames and the call returns false once it has enough. The limit of 30
  // ends the loop if that never happens.
  for (int i = 0; i < 30 && needMore; ++i) needMore = s->LearnBackground(scene.Frame(0).wrapper.get(), &learned);
  ASSERT_FALSE(needMore) << "the static scene is learned";
  ASSERT_NE(learned, nullptr);

  wxKImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  bool foreground = false;
  // Only the answer for the last step is kept, when the block has been moving for eight frames.
  for (int step = 1; step <= 8; ++step)
    foreground = s->Segment(scene.Frame(step).wrapper.get(), &mask, &background, &segmented);
  EXPECT_TRUE(foreground);
  wxKImage *mask2 = nullptr, *background2 = nullptr, *segmented2 = nullptr;
  s->Segment(scene.Frame(8).wrapper.get(), &mask2, &background2, &segmented2);
  EXPECT_EQ(mask2, mask);
  EXPECT_EQ(background2, background);
  EXPECT_EQ(segmented2, segmented);
  // Learning and segmenting hand out the same background image, so they must share one wrapper as
  // well.
  EXPECT_EQ(background, learned);
  EXPECT_TRUE(mask->IsKindOf(wxCLASSINFO(Images::wxKGrayscaleImage)));
  EXPECT_TRUE(segmented->IsKindOf(wxCLASSINFO(Images::wxKRgbImage)));
  for (wxKImage* image : {mask, background, segmented}) {
    EXPECT_EQ(image->GetOwner(), engine.get());
    EXPECT_FALSE(image->IsClaimed());
  }

  {
    // From the second SetImageSize on, mask, background and segmented point to deleted wrappers.
    // They must not be used until the next Segment call fills them again; the witnesses stay valid
    // meanwhile.
    DeathWitness m(mask), b(background), g(segmented);
    s->SetImageSize({160, 120});
    EXPECT_FALSE(m.Gone() || b.Gone() || g.Gone()) << "the same size keeps them";
    s->SetImageSize({160, 90});
    EXPECT_TRUE(m.Gone() && b.Gone() && g.Gone()) << "a new size replaces them";
  }
  SegmentationScene smaller(160, 90);
  s->Segment(smaller.Frame(0).wrapper.get(), &mask, &background, &segmented);
  EXPECT_EQ(mask->GetHeight(), 90u);

  // A size changed past the wrapper makes the engine replace its images: the wrappers
  // handed out next must be of the new images, not of the freed ones.
  const OBImageSize bypass = {80, 60};
  ASSERT_EQ(OBEngineSetImageSize(engine->GetHandle(), &bypass), 0);
  SegmentationScene small(80, 60);
  Picture frame = small.Frame(0);
  wxKImage *newMask = nullptr, *newBackground = nullptr, *newSegmented = nullptr;
  s->Segment(frame.wrapper.get(), &newMask, &newBackground, &newSegmented);
  HKImage native[3] = {};
  KBool flag = K_FALSE;
  // The flat call with the same frame and size returns the handles of the engine's current images,
  // against which the new wrappers are compared.
  ASSERT_EQ(OBEngineSegment(engine->GetHandle(), frame.native->GetHandle(), &native[0], &native[1], &native[2], &flag), 0);
  EXPECT_EQ(newMask->GetHandle(), native[0]);
  EXPECT_EQ(newBackground->GetHandle(), native[1]);
  EXPECT_EQ(newSegmented->GetHandle(), native[2]);
  EXPECT_EQ(newMask->GetWidth(), 80u);
}

TEST(WxOBEngine, ColourModelsCopyThroughBuffersOfTheirSize) {
  std::unique_ptr<wxOBEngine> engine = NewEngine();
  wxOBEngine::OBSegmentation* s = engine->GetSegmentation();
  s->ResetObjectModel();
  s->ResetHolderModel();
  const uint32_t size = s->GetObjectModelSize();
  // More than one byte is needed so that size - 1 below is a short buffer and not an empty one.
  ASSERT_GT(size, 1u);
  std::vector<uint8_t> blob(size);
  EXPECT_EQ(s->SaveObjectModelToMemory(blob.data(), size), size);
  // The object model's blob is loaded as the holder model, so the two share one format and size.
  s->LoadHolderModelFromMemory(blob.data(), size);

  // A short buffer is the engine's refusal, which reaches the caller through wxKCheck: a
  // wxKException* whose object is the argument exception naming the size. The save
  // writes nothing then.
  std::vector<uint8_t> untouched(size, 0xA5);
  ExpectThrown(CatchWx([&] { s->SaveObjectModelToMemory(untouched.data(), size - 1); }), "wxKArgumentException",
               K_E_ARGUMENT, "bufferSize is smaller than the blob", "bufferSize");
  EXPECT_EQ(untouched, std::vector<uint8_t>(size, 0xA5));
  ExpectThrown(CatchWx([&] { s->LoadHolderModelFromMemory(blob.data(), size - 1); }), "wxKArgumentException",
               K_E_ARGUMENT, "bufferSize is smaller than the blob", "bufferSize");
}

TEST(WxOBEngine, PartsPointBackAndInitMembersBuildsThemAnew) {
  TexturedRecognition r;
  ASSERT_TRUE(r.Recognize());
  wxOBEngine* engine = r.engine.get();
  EXPECT_EQ(engine->GetSegmentation()->GetEngine(), engine);
  EXPECT_EQ(engine->GetLearning()->GetEngine(), engine);
  EXPECT_EQ(engine->GetRecognition()->GetEngine(), engine);
  EXPECT_EQ(r.Results()->GetOwner(), engine);

  // InitMembers deletes the parts and the results with them, so pointers taken from the engine
  // earlier are stale afterwards. The checks below fetch the collection again through Results().
  DeathWitness result(r.Results()->Get(0));
  engine->InitMembers();
  EXPECT_TRUE(result.Gone());
  // The new collection reads the engine's current results.
  EXPECT_GE(r.Results()->GetCount(), 1);
  EXPECT_EQ(r.Results()->Get(0)->GetOwner(), engine);
}

// Under the leak checker this also shows that nothing the engine owns is freed by a
// wrapper and nothing of the wrappers is left behind.
TEST(WxOBEngine, DeletingTheEngineDeletesEveryWrapperOfItsObjects) {
  // Held by pointer so that the engine can be deleted on its own while the model and the picture
  // it used are still alive.
  auto r = std::make_unique<TexturedRecognition>();
  ASSERT_TRUE(r->Recognize());
  wxOBEngine::OBSegmentation* s = r->engine->GetSegmentation();
  s->SetImageSize({160, 120});
  SegmentationScene scene(160, 120);
  wxKImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  s->Segment(scene.Frame(0).wrapper.get(), &mask, &background, &segmented);

  wxOBRecognitionDetails* found = r->Results()->Get(0);
  // Covers both kinds of wrapper the engine hands out: recognition results with their shapes, and
  // the segmentation images. The raw pointers dangle after the reset, so only the witnesses are
  // asked.
  DeathWitness details(found), outline(found->GetShape()), m(mask), b(background), g(segmented);
  r->engine.reset();
  EXPECT_TRUE(details.Gone());
  EXPECT_TRUE(outline.Gone());
  EXPECT_TRUE(m.Gone() && b.Gone() && g.Gone());
}

}  // namespace

// The background, hand and object learning pages on the test camera's scene: the
// background ends by itself, the hand's colours become the holder model, the object
// is learned only after the first frames and named uniquely, and what the engine holds
// afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/textdlg.h>

#include "ConvertToWxImage.h"
#include "LearnBackgroundPageImpl.h"
#include "LearnHandPageImpl.h"
#include "LearnObjectPageImpl.h"
#include "ModelNames.h"
#include "WizardPageFixture.h"
#include "WizardSettings.h"
#include "WizardTestSupport.h"

using Kestrel::Images::wxKImage;

namespace {

// The object page as the real one, noting which of its steps learned a frame. With
// `learnNothing` every frame counts but adds nothing to the model, as frames without
// features do.
class ObjectProbe : public LearnObjectPageImpl {
 public:
  using LearnObjectPageImpl::LearnObjectPageImpl;
  bool ProcessFrame(wxKImage* frame, wxKImage** processed) override {
    if (learnNothing) return true;
    bool learned = LearnObjectPageImpl::ProcessFrame(frame, processed);
    int call = calls++;
    if (learned) {
      if (firstLearned < 0) firstLearned = call;
      ++learnedCount;
    }
    return learned;
  }
  void Activate() override {
    calls = 0;
    firstLearned = -1;
    learnedCount = 0;
    LearnObjectPageImpl::Activate();
  }
  std::atomic<int> calls{0}, firstLearned{-1}, learnedCount{0};
  std::atomic<bool> learnNothing{false};
  wxGauge* Gauge() const { return m_gauge; }
};

class BackgroundProbe : public LearnBackgroundPageImpl {
 public:
  using LearnBackgroundPageImpl::LearnBackgroundPageImpl;
  ImageView* Processed() const { return m_processedView; }
};

class HandProbe : public LearnHandPageImpl {
 public:
  using LearnHandPageImpl::LearnHandPageImpl;
  wxGauge* Gauge() const { return m_gauge; }
};

// All three pages in one frame, as the wizard holds them, over the scene camera.
class LearningScene : public WizardPageFixture<BackgroundProbe> {
 public:
  LearningScene()
      : WizardPageFixture("camera Scene\nformat 320 240 30\nframe 320 240\nscene background\n"
                          "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n"),
        hand_(new HandProbe(frame_)),
        object_(new ObjectProbe(frame_)) {
    for (wxWindow* page : {static_cast<wxWindow*>(hand_), static_cast<wxWindow*>(object_)}) {
      frame_->GetSizer()->Add(page, 1, wxEXPAND);
      page->Hide();
    }
    g_settings = WizardSettings();
    g_settings.UseImageCount = true;
    g_settings.LearnHandFramesCount = 12;
    g_settings.LearnObjectFramesCount = 6;
    // What the camera selection page does before the learning pages run.
    g_engine->GetSegmentation()->SetImageSize({320, 240});
    g_captureHolder->SetCamera(Camera(0));
  }

  // Shows and activates `page`, waits until it asked for the next page and leaves it.
  bool RunPage(LearnPageImpl* page, int timeoutMs = 20000) {
    for (wxWindow* other : {static_cast<wxWindow*>(page_), static_cast<wxWindow*>(hand_),
                            static_cast<wxWindow*>(object_)})
      other->Show(other == page);
    frame_->Layout();
    size_t before = wizard_.Shown.size();
    page->Activate();
    bool moved = KGuiTest::PumpUntil([&] { return wizard_.Shown.size() > before; }, timeoutMs);
    page->Deactivate();
    KGuiTest::PumpEvents(50);
    return moved;
  }
  void LearnBackgroundAndHand() {
    ASSERT_TRUE(RunPage(page_)) << "background learning did not finish";
    cameras_.Control("phase hand");
    ASSERT_TRUE(RunPage(hand_)) << "no hand found in 12 frames of the hand scene";
    cameras_.Control("phase object");
  }
  std::vector<wxString> EngineModelNames() const {
    auto* recognition = g_engine->GetRecognition();
    std::vector<uint32_t> ids(static_cast<size_t>(recognition->GetModelIds(nullptr)));
    if (!ids.empty()) recognition->GetModelIds(ids.data());
    std::vector<wxString> names;
    for (uint32_t id : ids) names.push_back(ModelNames::Find(static_cast<int32_t>(id)));
    return names;
  }
  // One frame of the current phase straight from the camera, the capture stopped.
  std::unique_ptr<wxKImage> StillFrame() {
    g_captureHolder->Stop();
    Camera(0)->StartCapturing();
    std::unique_ptr<wxKImage> frame(Camera(0)->GetFrame());
    Camera(0)->StopCapturing();
    return frame;
  }
  static int MaskPixels(wxKImage* mask) {
    wxImage picture = ConvertToWxImage(mask);
    int count = 0;
    for (int y = 0; y < picture.GetHeight(); y++)
      for (int x = 0; x < picture.GetWidth(); x++) count += picture.GetRed(x, y) != 0;
    return count;
  }

  HandProbe* hand_;
  ObjectProbe* object_;
};

class LearningPagesTest : public ::testing::Test, public LearningScene {};

// Answers the "Model id" dialog with each of `names` in turn, clicking OK as a person
// would; an empty name clicks Cancel.
class ModelIdAnswers : public KGuiTest::ModalAnswer {
 public:
  explicit ModelIdAnswers(std::vector<wxString> names)
      : ModalAnswer([this](wxDialog* dialog) { Answer(dialog); }), names_(std::move(names)) {}
  std::vector<wxString> typedBefore;  // the field's text when each showing began

 private:
  void Answer(wxDialog* dialog) {
    auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetTitle(), "Model id");
    typedBefore.push_back(entry->GetValue());
    wxString name = next_ < names_.size() ? names_[next_++] : wxString();
    if (!name.empty()) entry->SetValue(name);
    KGuiTest::ClickAt(dialog->FindWindow(name.empty() ? wxID_CANCEL : wxID_OK)->GetScreenRect());
  }
  std::vector<wxString> names_;
  size_t next_ = 0;
};

TEST_F(LearningPagesTest, TheBackgroundPageEndsByItselfAndShowsTheBackground) {
  ASSERT_TRUE(RunPage(page_));
  EXPECT_EQ(wizard_.Shown, std::vector<int>{5});
  KGuiTest::PumpEvents(100);
  EXPECT_EQ(page_->Processed()->GetImage().GetSize(), wxSize(320, 240));
}

TEST_F(LearningPagesTest, TheHandAndObjectTargetsComeFromTheSettings) {
  g_captureHolder->Stop();
  g_settings.LearnHandSeconds = 3;
  g_settings.LearnObjectSeconds = 4;
  struct Case {
    LearnPageImpl* page;
    wxGauge* gauge;
    bool useImageCount;
    int range;
  } cases[] = {{hand_, hand_->Gauge(), true, 12}, {hand_, hand_->Gauge(), false, 30},
               {object_, object_->Gauge(), true, 6}, {object_, object_->Gauge(), false, 40}};
  for (const Case& c : cases) {
    g_settings.UseImageCount = c.useImageCount;
    c.page->Activate();
    c.page->Deactivate();
    EXPECT_EQ(c.gauge->GetRange(), c.range);
  }
}

TEST_F(LearningPagesTest, TheHandsColoursBecomeTheHolderModel) {
  LearnBackgroundAndHand();
  EXPECT_EQ(wizard_.Shown, (std::vector<int>{5, 7}));
  EXPECT_EQ(hand_->Gauge()->GetValue(), 12);
  cameras_.Control("phase hand");
  std::unique_ptr<wxKImage> hand = StillFrame();
  ASSERT_TRUE(hand);
  // With the hand as the holder, the hand is no foreground any more; without the
  // holder model the same frame shows it.
  wxKImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  auto* segmentation = g_engine->GetSegmentation();
  segmentation->Segment(hand.get(), &mask, &background, &segmented);
  int asHolder = MaskPixels(mask);
  segmentation->ResetHolderModel();
  segmentation->Segment(hand.get(), &mask, &background, &segmented);
  int asForeground = MaskPixels(mask);
  EXPECT_GT(asForeground, 500);
  EXPECT_LT(asHolder, asForeground / 4) << "holder " << asHolder << ", foreground " << asForeground;
}

TEST_F(LearningPagesTest, TheObjectIsLearnedAfterTheFirstFramesAndNamedUniquely) {
  LearnBackgroundAndHand();
  ModelIdAnswers answers({"box", "box", "Box", ""});
  ASSERT_TRUE(RunPage(object_));
  EXPECT_EQ(wizard_.Shown.back(), 9);
  EXPECT_EQ(object_->learnedCount, 6);
  EXPECT_GE(object_->firstLearned, LearnObjectPageImpl::kSkippedFrames);
  EXPECT_EQ(EngineModelNames(), std::vector<wxString>{"box"});

  // Another object: "box" is taken, the dialog comes again with it, "Box" is new.
  ASSERT_TRUE(RunPage(object_));
  EXPECT_EQ(wizard_.Shown.back(), 9);
  EXPECT_EQ(answers.typedBefore, (std::vector<wxString>{"", "", "box"}));
  EXPECT_EQ(EngineModelNames(), (std::vector<wxString>{"box", "Box"}));

  // Cancelling keeps the models given before and goes back to the explanation.
  ASSERT_TRUE(RunPage(object_));
  EXPECT_EQ(wizard_.Shown.back(), 7);
  EXPECT_EQ(EngineModelNames(), (std::vector<wxString>{"box", "Box"}));
}

TEST_F(LearningPagesTest, AModelThatLearnedNothingAsksToTryAgain) {
  LearnBackgroundAndHand();
  object_->learnNothing = true;
  {
    LiteTest::MessageBoxAnswer yes(wxID_YES);
    ASSERT_TRUE(RunPage(object_));
    EXPECT_EQ(yes.messages, std::vector<wxString>{"Nothing was learned. Would you like to try again ?"});
    EXPECT_EQ(yes.captions, std::vector<wxString>{"Nothing learned"});
    EXPECT_EQ(wizard_.Shown.back(), 8);
  }
  {
    LiteTest::MessageBoxAnswer no(wxID_NO);
    ASSERT_TRUE(RunPage(object_));
    EXPECT_EQ(wizard_.Shown.back(), 7);
  }
  EXPECT_TRUE(EngineModelNames().empty());
}

}  // namespace

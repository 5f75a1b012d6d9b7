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

#include "LearningScene.h"
#include "WizardTestSupport.h"

using Kestrel::Images::wxKImage;

namespace {

class LearningPagesTest : public ::testing::Test, public LearningScene {};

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
  LITE_REQUIRE_HELD_OBJECT();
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

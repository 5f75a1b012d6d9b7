// The recognition page after the wizard learned the box on the test camera's scene:
// each recognised model labelled with its name and score on the object itself, the
// labels gone with the object, and the two buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "LearningScene.h"
#include "RecognitionPageImpl.h"

namespace {

class RecognitionProbe : public RecognitionPageImpl {
 public:
  using RecognitionPageImpl::RecognitionPageImpl;
  using RecognitionPage::m_exitButton;
  using RecognitionPage::m_learnAnotherButton;
  using RecognitionPage::m_view;
};

class RecognitionPageTest : public ::testing::Test, public LearningScene {
 protected:
  RecognitionPageTest() : recognition_(new RecognitionProbe(frame_)) {
    frame_->GetSizer()->Add(recognition_, 1, wxEXPAND);
    recognition_->Hide();
  }

  // Learns the scene's object under each of `names` in turn, as the wizard's pages do;
  // with `screenshots` each learning page is saved and probed once it has finished.
  void LearnObjects(const std::vector<wxString>& names, bool screenshots = false) {
    ASSERT_TRUE(RunPage(page_)) << "background learning did not finish";
    if (screenshots) ExpectPicturesOnScreen(page_, "litesample-learn-background");
    cameras_.Control("phase hand");
    ASSERT_TRUE(RunPage(hand_)) << "no hand found in 12 frames of the hand scene";
    if (screenshots) ExpectPicturesOnScreen(hand_, "litesample-learn-hand");
    cameras_.Control("phase object");
    ModelIdAnswers answers(names);
    for (size_t i = 0; i < names.size(); i++) {
      ASSERT_TRUE(RunPage(object_)) << names[i];
      ASSERT_EQ(wizard_.Shown.back(), 9) << names[i];
    }
    if (screenshots) ExpectPicturesOnScreen(object_, "litesample-learn-object");
  }
  void ShowRecognition() {
    for (wxWindow* page : {static_cast<wxWindow*>(page_), static_cast<wxWindow*>(hand_),
                           static_cast<wxWindow*>(object_)})
      page->Hide();
    recognition_->Show();
    frame_->Layout();
    recognition_->Activate();
  }
  const std::vector<ImageLabel>& Labels() const { return recognition_->m_view->Labels; }
  bool WaitForLabels(size_t count) {
    return KGuiTest::PumpUntil([&] { return Labels().size() == count; }, kSceneTimeoutMs);
  }

  RecognitionProbe* recognition_;
};

TEST_F(RecognitionPageTest, EachLearnedModelIsLabelledOnTheObjectUntilItLeavesTheView) {
  LITE_REQUIRE_HELD_OBJECT();
  // The same box learned twice: two models in view.
  LearnObjects({"box", "carton"}, true);
  // One background frame: where the held box's pixels differ from it, the box is.
  cameras_.Control("phase background");
  std::unique_ptr<Kestrel::Images::wxKImage> backgroundFrame = StillFrame();
  ASSERT_TRUE(backgroundFrame);
  wxImage background = ConvertToWxImage(backgroundFrame.get());
  cameras_.Control("phase object");
  g_captureHolder->SetCamera(Camera(0));

  ShowRecognition();
  ASSERT_TRUE(WaitForLabels(2)) << "found " << Labels().size() << " of the two models";
  std::vector<ImageLabel> labels = Labels();
  const wxImage& picture = recognition_->m_view->GetImage();
  ASSERT_TRUE(picture.IsOk());
  std::vector<wxString> names;
  for (const ImageLabel& label : labels) {
    names.push_back(label.Name);
    EXPECT_GT(label.Score, 0) << label.Name;
    int x = static_cast<int>(label.X), y = static_cast<int>(label.Y);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.GetWidth() && y < picture.GetHeight()) << x << ", " << y;
    int difference = std::abs(picture.GetRed(x, y) - background.GetRed(x, y)) +
                     std::abs(picture.GetGreen(x, y) - background.GetGreen(x, y)) +
                     std::abs(picture.GetBlue(x, y) - background.GetBlue(x, y));
    EXPECT_GT(difference, 30) << label.Name << "'s point is on the background";
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<wxString>{"box", "carton"}));

  // A frame without the object clears the labels.
  cameras_.Control("phase background");
  ASSERT_TRUE(WaitForLabels(0));

  // The labels are drawn over the picture on their grey background: what disappears
  // from the screen with the labels alone.
  cameras_.Control("phase object");
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !Labels().empty(); }, kSceneTimeoutMs));
  recognition_->Deactivate();
  g_captureHolder->Stop();
  KGuiTest::PumpEvents(200);
  ASSERT_FALSE(Labels().empty());
  wxImage labelled = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot("litesample-recognition"));
  recognition_->m_view->Labels.clear();
  recognition_->m_view->Refresh();
  KGuiTest::PumpEvents(200);
  wxImage plain = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot("litesample-recognition-without-labels"));
  ASSERT_TRUE(labelled.IsOk() && plain.IsOk());
  wxRect view = recognition_->m_view->GetScreenRect();
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(labelled, view.Deflate(8), wxColour(128, 128, 128)));
  int labelGrey = 0;
  for (int py = view.GetTop(); py <= view.GetBottom(); py++)
    for (int px = view.GetLeft(); px <= view.GetRight(); px++)
      if (labelled.GetRed(px, py) != plain.GetRed(px, py) && labelled.GetRed(px, py) == 204 &&
          labelled.GetGreen(px, py) == 204 && labelled.GetBlue(px, py) == 204)
        ++labelGrey;
  EXPECT_GT(labelGrey, 100);
}

TEST_F(RecognitionPageTest, LearnAnotherGoesBackToObjectLearningAndExitAsksToClose) {
  ShowRecognition();
  KGuiTest::PumpEvents(100);
  KGuiTest::ClickAt(recognition_->m_learnAnotherButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !wizard_.Shown.empty(); }, 3000));
  EXPECT_EQ(wizard_.Shown, std::vector<int>{8});
  KGuiTest::ClickAt(recognition_->m_exitButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return wizard_.Closes == 1; }, 3000));
  recognition_->Deactivate();
}

}  // namespace

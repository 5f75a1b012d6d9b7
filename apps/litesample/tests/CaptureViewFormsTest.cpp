// The capture-view forms on screen: the learning pages' split view with a live camera
// picture beside a processed one, and the fixate page's form with its two buttons.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/sizer.h>

#include "CaptureHolder.h"
#include "CaptureViewPage.h"
#include "GuiTest.h"
#include "ScriptedLearnPage.h"
#include "TestCameras.h"
#include "TestData.h"

using Kestrel::DeviceManager::wxCameraMan;

namespace {

TEST(CaptureViewForms, ASplitPageShowsTheCameraBesideTheProcessedPicture) {
  KTEST_REQUIRE_DATA(box, "box.png");
  TestCameras cameras("camera Desk\nformat 320 240 15\nframe 320 240\nscene background\nentry StartCapturing 0\n"
                      "entry StopCapturing 0\nentry GetFrame 0\n");
  g_captureHolder = std::make_unique<CaptureHolder>();
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "split", wxPoint(0, 0), wxDefaultSize);
  auto* page = new ScriptedLearnPage(frame);
  page->Processed.reset(Kestrel::Images::wxKImage::FromFile(box));
  page->Script = [](int) { return ScriptedLearnPage::Step{true, false, true}; };
  // The form's 500 x 300 would pin its minimum below what its views need; the wizard
  // frame sizes its pages by their largest need, and so does this test.
  page->SetMinSize(page->GetSizer()->GetMinSize());
  wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizerAndFit(sizer);
  frame->Show();
  KGuiTest::PumpEvents(200);

  page->Activate();
  g_captureHolder->SetCamera(wxCameraMan::GetCameras()->Get(0));
  EXPECT_TRUE(KGuiTest::PumpUntil(
      [&] { return page->Calls >= 5 && page->ProcessedView()->GetImage().IsOk(); }, 5000));
  page->Deactivate();
  KGuiTest::PumpEvents(300);
  std::string shot = KGuiTest::SaveScreenshot("litesample-split-capture-view");
  g_captureHolder->SetCamera(nullptr);

  // The processed view is the wider one, on the left; each shows its picture over the
  // views' grey background.
  wxRect processed = page->ProcessedView()->GetScreenRect();
  wxRect camera = page->CameraView()->GetScreenRect();
  EXPECT_LT(processed.GetRight(), camera.GetLeft());
  EXPECT_GT(processed.GetWidth(), camera.GetWidth());
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk());
  wxColour grey(128, 128, 128);
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, processed.Deflate(4), grey));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, camera.Deflate(4), grey));
  // The camera's scene is blue and green; the box picture is grey levels only.
  wxPoint c = camera.GetPosition() + camera.GetSize() / 2;
  EXPECT_GT(screen.GetBlue(c.x, c.y), screen.GetRed(c.x, c.y) + 20);
  wxPoint p = processed.GetPosition() + processed.GetSize() / 2;
  EXPECT_EQ(screen.GetRed(p.x, p.y), screen.GetBlue(p.x, p.y));

  frame->Destroy();
  KGuiTest::PumpEvents(50);
  g_captureHolder.reset();
}

class ButtonProbe : public CaptureViewPage {
 public:
  using CaptureViewPage::CaptureViewPage;
  int next = 0, cancel = 0;
  wxButton* Next() const { return m_nextButton; }
  wxButton* Cancel() const { return m_cancelButton; }

 protected:
  void OnNextClick(wxCommandEvent&) override { ++next; }
  void OnCancelClick(wxCommandEvent&) override { ++cancel; }
};

TEST(CaptureViewForms, TheCaptureViewButtonsReachTheirHandlers) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "capture view", wxPoint(0, 0), wxDefaultSize);
  auto* page = new ButtonProbe(frame);
  wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizerAndFit(sizer);
  frame->Show();
  KGuiTest::PumpEvents(300);
  EXPECT_EQ(page->Next()->GetLabel(), "&Next");
  EXPECT_EQ(static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(page))->GetDefaultItem(), page->Next());

  KGuiTest::ClickAt(page->Next()->GetScreenRect());
  EXPECT_TRUE(KGuiTest::PumpUntil([&] { return page->next == 1; }, 2000));
  KGuiTest::ClickAt(page->Cancel()->GetScreenRect());
  EXPECT_TRUE(KGuiTest::PumpUntil([&] { return page->cancel == 1; }, 2000));
  EXPECT_EQ(page->next, 1);
  frame->Destroy();
  KGuiTest::PumpEvents(50);
}

}  // namespace

// The welcome page and the two explanation pages: their texts and pictures, and where
// their buttons take the wizard, clicked as a person would.
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ExplainPageImpl.h"
#include "GuiTest.h"
#include "RecordingWizard.h"
#include "WelcomePageImpl.h"
#include "WizardTestSupport.h"

namespace {

using KGuiTest::ClickAt;
using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

// A plain frame that shows one page on screen, with a recording wizard in g_wizard.
class InformationPagesTest : public ::testing::Test {
 protected:
  // The clicks are checked through what the recorder notes, so g_wizard must point at it before a
  // page's button is pressed.
  void SetUp() override { g_wizard = &wizard_; }
  void TearDown() override {
    // Null when no page was hosted or the test has already destroyed its frame. Destroy only
    // schedules the deletion of a frame, so events are pumped before g_wizard is cleared.
    if (host_) host_->Destroy();
    PumpEvents(50);
    g_wizard = nullptr;
  }
  // The frame owns the page, so the returned pointer is valid only until host_ is destroyed. host_
  // is overwritten without a look at its old value: a test that hosts a second page destroys the
  // first frame itself.
  template <class Page>
  Page* Host() {
    host_ = new wxFrame(nullptr, wxID_ANY, "page host");
    auto* page = new Page(host_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    host_->SetSizerAndFit(sizer);
    host_->Show();
    PumpUntil([this] { return host_->IsShownOnScreen(); }, 3000);
    PumpEvents(200);
    return page;
  }
  // Clicks at the button's place on screen and waits until the wizard has noted one more request.
  // After 2 seconds without one it simply returns, and the caller's checks on wizard_ report the
  // missing request.
  void Click(wxButton* button) {
    const size_t before = Requests();
    ClickAt(button->GetScreenRect());
    PumpUntil([&] { return Requests() > before; }, 2000);
  }

  // Page changes and closes are added up, so the same wait serves Next and Cancel: after one of
  // each the sum is 2.
  size_t Requests() const { return wizard_.Shown.size() + static_cast<size_t>(wizard_.Closes); }

  RecordingWizard wizard_;
  wxFrame* host_ = nullptr;
};

TEST_F(InformationPagesTest, WelcomePageIntroducesAndGoesOnToTheCameraChoice) {
  auto* page = Host<WelcomePageImpl>();
  EXPECT_NE(page->Text()->ToText().Find("Welcome to Orbiscan Technology Lite Sample!"), wxNOT_FOUND);
  EXPECT_NE(page->Text()->ToText().Find("To begin click 'Next'."), wxNOT_FOUND);
  EXPECT_EQ(page->Picture()->GetBitmap().GetSize(), wxSize(180, 201));
  EXPECT_EQ(page->NextButton()->GetLabel(), "&Next");
  EXPECT_EQ(host_->GetDefaultItem(), page->NextButton());

  // The recorder leaves the page on screen after Next, so Cancel can be clicked on the same page
  // and both requests are checked together.
  Click(page->NextButton());
  Click(page->CancelButton());
  EXPECT_EQ(wizard_.Shown, std::vector<int>{1});
  EXPECT_EQ(wizard_.Closes, 1);
}

TEST_F(InformationPagesTest, ExplanationPagesShowTheirExampleAndGoOnToTheirLearningStep) {
  struct Case {
    bool hand;
    const char* textStart;
    wxSize left, right;
    int next;
  };
  const Case cases[] = {
      {true, "Orbiscan algorithm needs to learn your hand.", wxSize(253, 204), wxSize(257, 199), 6},
      {false, "In next step Orbiscan will learn the object.", wxSize(254, 205), wxSize(236, 198), 8},
  };
  for (const Case& c : cases) {
    // The casts give both branches of the conditional one type, the shared base. Only the chosen
    // branch runs, so one frame is created per case.
    ExplainLearningPageImpl* page =
        c.hand ? static_cast<ExplainLearningPageImpl*>(Host<ExplainHandLearningPageImpl>())
               : static_cast<ExplainLearningPageImpl*>(Host<ExplainObjectLearningPageImpl>());
    // Trim(false) strips white space from the left end only, so blanks before the first word do
    // not matter.
    EXPECT_TRUE(page->Text()->ToText().Trim(false).StartsWith(c.textStart)) << page->Text()->ToText();
    EXPECT_EQ(page->LeftCaption()->GetLabel(), "Sample image from camera");
    EXPECT_EQ(page->RightCaption()->GetLabel(), "Sample image from camera after processing");
    EXPECT_EQ(page->LeftPicture()->GetBitmap().GetSize(), c.left);
    EXPECT_EQ(page->RightPicture()->GetBitmap().GetSize(), c.right);
    EXPECT_EQ(host_->GetDefaultItem(), page->NextButton());

    // Empties the record of the case before, or the second case would find {6, 8} in Shown and two
    // closes. The object stays in place, so g_wizard remains valid.
    wizard_ = RecordingWizard();
    Click(page->NextButton());
    Click(page->CancelButton());
    EXPECT_EQ(wizard_.Shown, std::vector<int>{c.next}) << c.textStart;
    EXPECT_EQ(wizard_.Closes, 1) << c.textStart;
    host_->Destroy();
    // Keeps TearDown from destroying the last case's frame a second time.
    host_ = nullptr;
    PumpEvents(50);
  }
}

}  // namespace

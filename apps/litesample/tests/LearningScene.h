// The learning pages on the test camera's scene, as the learning and recognition tests
// drive them: the three pages in one frame over a capturing scene camera, a run of one
// page until it moves the wizard on, and the answers to the "Model id" dialog.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/gauge.h>
#include <wx/textdlg.h>

#include "ConvertToWxImage.h"
#include "LearnBackgroundPageImpl.h"
#include "LearnHandPageImpl.h"
#include "LearnObjectPageImpl.h"
#include "LearnedModels.h"
#include "WizardPageFixture.h"
#include "WizardSettings.h"
#include "WizardTestSupport.h"

// How long a page may take on the scene before the test gives up on it: a guard
// against a page that never ends, not a measure of its speed. The engine runs many
// times slower under the sanitizers, and slower still on a busy machine (under
// AddressSanitizer, with three runners to a core, the object page took over 20 s).
constexpr int kSceneTimeoutMs = 120000;

// A learning page with its views and gauge in reach.
template <class Page>
class ViewsProbe : public Page {
 public:
  using Page::Page;
  ImageView* Processed() const { return this->m_processedView; }
  ImageView* CameraPicture() const { return this->m_cameraView; }
  wxGauge* Gauge() const { return this->m_gauge; }
};

using BackgroundProbe = ViewsProbe<LearnBackgroundPageImpl>;
using HandProbe = ViewsProbe<LearnHandPageImpl>;

// The object page as the real one, noting which of its steps learned a frame. With
// `learnNothing` every frame counts but adds nothing to the model, as frames without
// features do.
class ObjectProbe : public ViewsProbe<LearnObjectPageImpl> {
 public:
  using ViewsProbe<LearnObjectPageImpl>::ViewsProbe;
  bool ProcessFrame(Kestrel::Images::wxKImage* frame, Kestrel::Images::wxKImage** processed) override {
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
};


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

// The hand of the test camera's scene holds box.png of the shared test data; without
// that file the hand comes alone and nothing can be learned, so a test that learns the
// object is skipped.
#define LITE_REQUIRE_HELD_OBJECT() KTEST_REQUIRE_DATA(heldObject, "box.png")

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
  ~LearningScene() {
    // A run that timed out may still finish now: its questions are answered, so the
    // test ends instead of waiting for a person.
    g_captureHolder->SetCamera(nullptr);
    LiteTest::MessageBoxAnswer no(wxID_NO);
    ModelIdAnswers cancel({});
    KGuiTest::PumpEvents(100);
  }

  // Shows and activates `page`, waits until it asked for the next page and leaves it.
  bool RunPage(LearnPageImpl* page, int timeoutMs = kSceneTimeoutMs) {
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
  // A screenshot of the page shown last: both its views show pictures over their grey.
  template <class Probe>
  void ExpectPicturesOnScreen(Probe* page, const std::string& name) {
    wxImage screen = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot(name));
    ASSERT_TRUE(screen.IsOk()) << name;
    const wxColour grey(128, 128, 128);
    EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, page->Processed()->GetScreenRect().Deflate(8), grey)) << name;
    EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, page->CameraPicture()->GetScreenRect().Deflate(8), grey))
        << name;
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
    for (uint32_t id : ids) names.push_back(LearnedModels::NameOf(static_cast<int32_t>(id)));
    return names;
  }
  // One frame of the current phase straight from the camera, the capture stopped.
  std::unique_ptr<Kestrel::Images::wxKImage> StillFrame() {
    g_captureHolder->Stop();
    Camera(0)->StartCapturing();
    std::unique_ptr<Kestrel::Images::wxKImage> frame(Camera(0)->GetFrame());
    Camera(0)->StopCapturing();
    return frame;
  }
  static int MaskPixels(Kestrel::Images::wxKImage* mask) {
    wxImage picture = ConvertToWxImage(mask);
    int count = 0;
    for (int y = 0; y < picture.GetHeight(); y++)
      for (int x = 0; x < picture.GetWidth(); x++) count += picture.GetRed(x, y) != 0;
    return count;
  }

  HandProbe* hand_;
  ObjectProbe* object_;
};


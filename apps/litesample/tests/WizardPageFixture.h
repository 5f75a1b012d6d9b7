// What the wizard's page tests share: the test camera's configuration, the capture
// holder, a fresh engine in g_engine, a recording wizard in g_wizard and a frame on
// screen that hosts the page under test as the wizard frame would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "CaptureHolder.h"
#include "GuiTest.h"
#include "LearnedModels.h"
#include "OBEngine.h"
#include "RecordingWizard.h"
#include "TestCameras.h"

template <class Page>
class WizardPageFixture {
 public:
  explicit WizardPageFixture(const std::string& cameras) : cameras_(cameras) {
    HKObject handle = nullptr;
    EXPECT_GE(OBEngineCreate(&handle), 0);
    g_engine.reset(new Kestrel::Orbiscan::wxOBEngine(handle, true));
    g_engine->InitMembers();
    g_captureHolder = std::make_unique<CaptureHolder>();
    g_wizard = &wizard_;
    frame_ = new wxFrame(nullptr, wxID_ANY, "page", wxPoint(0, 0), wxDefaultSize);
    page_ = new Page(frame_);
    // The page's own size would pin its minimum below what its controls need; the
    // wizard frame sizes pages by their largest need, and so does the fixture.
    page_->SetMinSize(page_->GetSizer()->GetMinSize());
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page_, 1, wxEXPAND);
    frame_->SetSizerAndFit(sizer);
    frame_->Show();
    KGuiTest::PumpEvents(100);
  }
  ~WizardPageFixture() {
    // The capture ends before the page goes: its callback may still be installed.
    g_captureHolder->SetCamera(nullptr);
    KGuiTest::PumpEvents(50);
    frame_->Destroy();
    KGuiTest::PumpEvents(50);
    g_captureHolder.reset();
    g_engine.reset();
    // The engine has handed its models back: the learned ones can go now.
    LearnedModels::ReleaseAll();
    g_wizard = nullptr;
  }

  Kestrel::DeviceManager::wxCamera* Camera(int index) const {
    return Kestrel::DeviceManager::wxCameraMan::GetCameras()->Get(index);
  }

  TestCameras cameras_;
  RecordingWizard wizard_;
  wxFrame* frame_;
  Page* page_;
};

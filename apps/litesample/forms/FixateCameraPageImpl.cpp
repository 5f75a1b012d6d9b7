/*
 * Passes camera frames to the live picture while the page is active: Activate starts the feed and
 * installs the callback, and Deactivate stops and removes them in the same order.
 */
#include "FixateCameraPageImpl.h"

#include "CaptureHolder.h"
#include "WizardPages.h"

FixateCameraPageImpl::FixateCameraPageImpl(wxWindow* parent)
    : CaptureViewPage(parent, wxID_ANY, wxDefaultPosition, wxSize(597, 431), wxTAB_TRAVERSAL), m_feed(this, m_view) {}

void FixateCameraPageImpl::Activate() {
  m_feed.Start();
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(&FixateCameraPageImpl::OnFrame, this);
}

void FixateCameraPageImpl::Deactivate() {
  m_feed.Stop();
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(nullptr, nullptr);
}

void FixateCameraPageImpl::OnNextClick(wxCommandEvent&) { g_wizard->ShowPage(kLearnBackgroundPage); }

void FixateCameraPageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->Close(); }

// A plain function pointer carries no object, so the page travels as user data.
void FixateCameraPageImpl::OnFrame(Kestrel::Images::wxKImage* frame, void* userData) {
  static_cast<FixateCameraPageImpl*>(userData)->m_feed.Offer(frame);
}

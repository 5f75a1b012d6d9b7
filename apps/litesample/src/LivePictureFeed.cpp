#include "LivePictureFeed.h"

#include "ConvertToWxImage.h"

namespace {
wxDEFINE_EVENT(wxEVT_LIVE_PICTURE, wxThreadEvent);
}

LivePictureFeed::LivePictureFeed(wxWindow* owner, ImageView* view)
    : m_owner(owner), m_view(view), m_watch([view](bool live) { view->SetLive(live); }) {
  m_owner->Bind(wxEVT_LIVE_PICTURE, &LivePictureFeed::OnPicture, this);
}

LivePictureFeed::~LivePictureFeed() { m_owner->Unbind(wxEVT_LIVE_PICTURE, &LivePictureFeed::OnPicture, this); }

void LivePictureFeed::Start() {
  m_view->SetImage(wxImage());
  m_view->SetLive(true);
  m_watch.Start();
}

void LivePictureFeed::Stop() { m_watch.Stop(); }

void LivePictureFeed::Offer(const Kestrel::Images::wxKImage* frame) {
  auto picture = std::make_unique<wxImage>(ConvertToWxImage(frame));
  bool eventQueued;
  {
    wxMutexLocker lock(m_mutex);
    // A waiting picture means its event is still queued: that event shows this one.
    eventQueued = m_pending != nullptr;
    m_pending.swap(picture);
  }
  if (!eventQueued) wxQueueEvent(m_owner, new wxThreadEvent(wxEVT_LIVE_PICTURE));
}

void LivePictureFeed::OnPicture(wxThreadEvent&) {
  std::unique_ptr<wxImage> picture;
  {
    wxMutexLocker lock(m_mutex);
    picture.swap(m_pending);
  }
  if (!picture) return;
  m_watch.FrameShown();
  // The view keeps its zoom: the user may have zoomed in on a detail.
  m_view->SetImage(*picture);
  m_view->Refresh(true);
}

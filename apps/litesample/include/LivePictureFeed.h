// Hands the camera picture of a live page from the capture thread to its view on the
// GUI thread. Only the newest picture waits: a frame that arrives while the previous
// one is still waiting replaces it, so a busy GUI drops frames instead of queueing
// them, and the capture thread never waits for the GUI (a stop cannot hang on it).
#pragma once

#include <memory>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/thread.h>

#include "wxFrameWatch.h"
#include "ImageView.h"
#include "wxKImage.h"

class LivePictureFeed {
 public:
  // The feed's events go to `owner`, which outlives every capture that feeds it.
  LivePictureFeed(wxWindow* owner, ImageView* view);
  ~LivePictureFeed();
  LivePictureFeed(const LivePictureFeed&) = delete;
  LivePictureFeed& operator=(const LivePictureFeed&) = delete;

  // GUI thread, from the page's activation: the view starts empty (no picture of an
  // earlier visit is shown as live) and is watched; Stop ends the watch.
  void Start();
  void Stop();

  // Capture thread: converts the frame and hands the picture over. Conversion
  // failures are thrown as `Kestrel::wxKException` pointers.
  void Offer(const Kestrel::Images::wxKImage* frame);

 private:
  void OnPicture(wxThreadEvent& event);

  wxWindow* m_owner;
  ImageView* m_view;
  Kestrel::Gui::FrameWatch m_watch;
  wxMutex m_mutex;
  // Touched by one thread at a time, under m_mutex: a wxImage's reference count is
  // not thread-safe, so the capture thread gives up the only reference it had.
  std::unique_ptr<wxImage> m_pending;
};

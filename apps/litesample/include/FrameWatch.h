// Notices on a live page that its camera has stopped delivering. The page reports every
// frame it shows; when none came for a few seconds while it watches, it is told that its
// picture is no longer live, and told again as soon as a frame comes back. A driver
// that keeps answering with no image, or a capture thread that ended, looks the same.
// GUI thread only.
#pragma once

#include <chrono>
#include <functional>

#include <wx/timer.h>

class FrameWatch : private wxTimer {
 public:
  // How long a page waits for a frame before it calls its picture not live.
  static constexpr int kStaleAfterMs = 3000;

  explicit FrameWatch(std::function<void(bool live)> onLiveChanged);
  ~FrameWatch() override;

  // Watches from now on; the page's picture counts as live until the wait runs out.
  void Start();
  void Stop();
  // The page has just shown a frame from the camera.
  void FrameShown();
  bool IsLive() const { return m_live; }

 private:
  void Notify() override;

  std::function<void(bool live)> m_onLiveChanged;
  std::chrono::steady_clock::time_point m_lastFrame;
  bool m_live = true;
};

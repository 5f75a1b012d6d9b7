/// @file wxFrameWatch.h
/// Notices on a live picture that its camera has stopped delivering. The window reports
/// every frame it shows; when none came for a few seconds while it watches, it is told
/// that its picture is no longer live, and told again as soon as a frame comes back. A
/// driver that keeps answering with no image, a fetch that keeps failing, or a capture
/// thread that ended, looks the same. Both programs' live pictures use it. GUI thread only.
#pragma once

#include <chrono>
#include <functional>

#include <wx/timer.h>

namespace Kestrel {
namespace Gui {

/// The watch over one live picture.
class FrameWatch {
 public:
  /// How long a picture waits for a frame before it is called not live.
  static constexpr int kStaleAfterMs = 3000;

  /// A watch that calls `onLiveChanged` (on the GUI thread) whenever the picture turns
  /// not live (false) or live again (true). It does not watch until Start.
  explicit FrameWatch(std::function<void(bool live)> onLiveChanged);
  /// Stops the watch; the callback is not called any more.
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  /// Watches from now on; the picture counts as live until the wait runs out.
  void Start();
  /// Stops watching; the live state stays as it was.
  void Stop();
  /// The window has just shown a frame from the camera.
  void FrameShown();
  /// False once the wait ran out without a frame, until the next frame.
  bool IsLive() const { return m_live; }

 private:
  // The timer is a member, not a base: the watch's Start and Stop are not the timer's,
  // and a caller cannot reach the timer's own.
  class Ticker : public wxTimer {
   public:
    explicit Ticker(FrameWatch* watch) : m_watch(watch) {}
    void Notify() override { m_watch->Check(); }

   private:
    FrameWatch* m_watch;
  };

  // Called by the timer: turns the picture not live once the wait ran out.
  void Check();

  std::function<void(bool live)> m_onLiveChanged;
  std::chrono::steady_clock::time_point m_lastFrame;
  bool m_live = true;
  Ticker m_ticker{this};
};

}  // namespace Gui
}  // namespace Kestrel

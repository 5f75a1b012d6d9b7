#include "wxFrameWatch.h"

namespace Kestrel {
namespace Gui {

namespace {
// How often the watch looks at the time of the last frame.
constexpr int kCheckEveryMs = 250;
}  // namespace

FrameWatch::FrameWatch(std::function<void(bool live)> onLiveChanged) : m_onLiveChanged(std::move(onLiveChanged)) {}

FrameWatch::~FrameWatch() { m_ticker.Stop(); }

void FrameWatch::Start() {
  m_lastFrame = std::chrono::steady_clock::now();
  m_live = true;
  m_ticker.Start(kCheckEveryMs);
}

void FrameWatch::Stop() { m_ticker.Stop(); }

void FrameWatch::FrameShown() {
  m_lastFrame = std::chrono::steady_clock::now();
  if (m_live) return;
  m_live = true;
  m_onLiveChanged(true);
}

void FrameWatch::Check() {
  if (!m_live) return;
  const auto waited = std::chrono::steady_clock::now() - m_lastFrame;
  if (waited < std::chrono::milliseconds(kStaleAfterMs)) return;
  m_live = false;
  m_onLiveChanged(false);
}

}  // namespace Gui
}  // namespace Kestrel

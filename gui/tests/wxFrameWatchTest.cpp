// The frame watch over a live picture, on the GUI thread's timer: not live once the wait
// runs out without a frame, live again at the next frame, silent once stopped. This
// runner also has a class of its own named FrameWatch, with the same members: the
// layer's must not meet it ("multiple definition").
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "GuiTest.h"
#include "wxFrameWatch.h"

// The program's own watch, named as the layer's is.
class FrameWatch {
 public:
  void Start();
  void Stop();
  void FrameShown();
  int calls = 0;
};
void FrameWatch::Start() { calls += 1; }
void FrameWatch::Stop() { calls += 10; }
void FrameWatch::FrameShown() { calls += 100; }

namespace {

using Kestrel::Gui::FrameWatch;

TEST(FrameWatch, TurnsNotLiveWithoutFramesAndLiveAtTheNextOne) {
  std::vector<bool> told;
  FrameWatch watch([&](bool live) { told.push_back(live); });
  ::FrameWatch own;
  own.Start();
  own.FrameShown();
  own.Stop();
  EXPECT_EQ(own.calls, 111);

  const auto started = std::chrono::steady_clock::now();
  watch.Start();
  EXPECT_TRUE(watch.IsLive());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !watch.IsLive(); }, FrameWatch::kStaleAfterMs + 2000));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(FrameWatch::kStaleAfterMs));
  EXPECT_EQ(told, std::vector<bool>{false});

  watch.FrameShown();
  EXPECT_TRUE(watch.IsLive());
  EXPECT_EQ(told, (std::vector<bool>{false, true}));

  // Stopped, the watch says nothing more however long no frame comes.
  watch.Stop();
  KGuiTest::PumpEvents(FrameWatch::kStaleAfterMs + 500);
  EXPECT_TRUE(watch.IsLive());
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

}  // namespace

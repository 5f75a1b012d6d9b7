// Engine work on the worker thread: results and failures come back to the caller, the
// window keeps painting and the progress display appears only for long work.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <wx/timer.h>

#include "EngineWork.h"
#include "GuiTest.h"
#include "KError.h"
#include "OBShapeFlat.h"
#include "Thrown.h"
#include "ViewFixture.h"
#include "wxKException.h"

namespace {

// Samples, every 50 ms on the GUI thread while work runs, what a person would see.
class Watcher {
 public:
  explicit Watcher(wxWindow* view) {
    // Samples taken outside a run are skipped, so the results describe only the time during which
    // work was going on. The handler keeps `this` and `view`, so both must outlive the timer.
    timer_.Bind(wxEVT_TIMER, [this, view](wxTimerEvent&) {
      if (!EngineWork::IsRunning()) return;
      ++ticks;
      // Both flags latch: one sample that sees the state is enough, even if it has gone again by
      // the time the test looks.
      progressSeen = progressSeen || EngineWork::IsProgressShown();
      inputDisabled = inputDisabled || !view->IsEnabled();
      // Refresh only marks the window as dirty. The paint count grows only if paint events are
      // really handled while the work runs.
      view->Refresh();
    });
    timer_.Start(50);
  }
  int ticks = 0;
  bool progressSeen = false;
  bool inputDisabled = false;

 private:
  wxTimer timer_;
};

TEST(EngineWork, SlowWorkRunsOffTheGuiThreadWhileTheWindowPaints) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "work", wxPoint(0, 0), wxSize(200, 200));
  auto* view = new AlgoTest::CountingView(frame);
  frame->Show();
  KGuiTest::PumpEvents(200);
  // Taken after the first paints have been pumped through, so the difference below counts repaints
  // from here on.
  const int paintsBefore = view->paints;

  Watcher watcher(view);
  // The sleep makes trivial work long: 800 ms at one sample every 50 ms gives about 16 ticks, of
  // which the test asks for 8, leaving slack for a slow machine.
  EngineWork::SetBeforeWork([] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
  std::thread::id workerId;
  EngineWork::Run([&] { workerId = std::this_thread::get_id(); }, "Learning");
  // The hook is shared by all runs, so it is cleared before later work would sleep too.
  EngineWork::SetBeforeWork(nullptr);

  EXPECT_NE(workerId, std::this_thread::get_id());
  EXPECT_GE(watcher.ticks, 8);
  EXPECT_TRUE(watcher.progressSeen);
  EXPECT_TRUE(watcher.inputDisabled);
  EXPECT_GE(view->paints - paintsBefore, 4) << "the window repainted while the work ran";
  EXPECT_FALSE(EngineWork::IsRunning());
  EXPECT_FALSE(EngineWork::IsProgressShown());
  EXPECT_TRUE(view->IsEnabled());
  frame->Destroy();
  KGuiTest::PumpEvents(30);
}

TEST(EngineWork, TheViewDrawsOnlyThePictureWhileWorkRuns) {
  ShapeList list;
  AlgoTest::ViewWindow window(wxSize(200, 200));
  auto picture = AlgoTest::SolidPicture(100, 100, 0, 0, 200);
  window.view->SetImage(picture.get());
  list.Selected = AlgoTest::AddOutline(list, {{20, 20}, {80, 20}, {80, 80}, {20, 80}});
  window.view->SetShapes(&list);
  const wxRect outline(10, 10, 80, 80);
  // Proves that the outline is drawn while no work runs; without this, finding no green later
  // would mean nothing.
  ASSERT_GT(AlgoTest::CountGreen(AlgoTest::Drawn(window.view, wxSize(100, 100)), outline), 20);

  // What a repaint during the work draws: the worker may be changing the list.
  int greenDuringWork = -1, blueDuringWork = -1;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const wxImage drawn = AlgoTest::Drawn(window.view, wxSize(100, 100));
    greenDuringWork = AlgoTest::CountGreen(drawn, outline);
    blueDuringWork = drawn.GetBlue(50, 50);
  });
  // Started before Run, which blocks this function: the event is handled inside its wait, 50 ms
  // into a delay of 250 ms.
  timer.StartOnce(50);
  EngineWork::SetBeforeWork([] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
  EngineWork::Run([] {}, "Learning");
  EngineWork::SetBeforeWork(nullptr);
  // The starting value -1 fails both checks if the timer never fired during the work.
  EXPECT_EQ(greenDuringWork, 0);
  EXPECT_EQ(blueDuringWork, 200) << "the picture is still drawn";
  window.view->SetShapes(nullptr);
}

TEST(EngineWork, ShortWorkShowsNoProgress) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "work", wxPoint(0, 0), wxSize(200, 200));
  frame->Show();
  KGuiTest::PumpEvents(100);
  Watcher watcher(frame);
  int result = 0;
  EngineWork::Run([&] { result = 42; }, "Learning");
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(watcher.progressSeen);
  frame->Destroy();
  KGuiTest::PumpEvents(30);
}

TEST(EngineWork, FailuresComeBackToTheCallerWithTheWorkersError) {
  // A failing flat call on the worker: its own last error becomes the exception.
  auto e = KTest::CatchThrown<Kestrel::wxKException>(
      [] { EngineWork::Run([] { Kestrel::wxKCheck(OBShapeGetPointCount(nullptr, nullptr)); }, "Learning"); });
  ASSERT_TRUE(e) << "nothing thrown";
  EXPECT_EQ(e->GetCode(), -11);
  EXPECT_NE(e->GetMessage().Find("is NULL"), wxNOT_FOUND) << e->GetMessage();
  EXPECT_THROW(EngineWork::Run([] { throw std::runtime_error("no"); }, "Learning"), std::runtime_error);
  // The running state must be cleared on the failing path too, or later work would be refused.
  EXPECT_FALSE(EngineWork::IsRunning());
}

TEST(EngineWork, NestedWorkRunsInPlaceAndASecondWaitIsRefused) {
  std::thread::id outer, inner;
  EngineWork::Run(
      [&] {
        outer = std::this_thread::get_id();
        EngineWork::Run([&] { inner = std::this_thread::get_id(); }, "inner");
      },
      "outer");
  // The inner call comes from the worker itself, which could never finish if it waited for its own
  // thread.
  EXPECT_EQ(outer, inner);

  // A timer that fires during a wait and wants the engine too.
  bool refused = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Unlike the nested call, this one comes from the GUI thread, already waiting in Run. The
    // exception is caught here so that it does not leave the event handler.
    auto e = KTest::CatchThrown<Kestrel::wxKException>([] { EngineWork::Run([] {}, "second"); });
    refused = e && e->GetCode() == -7;
  });
  timer.StartOnce(20);
  EngineWork::SetBeforeWork([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  EngineWork::Run([] {}, "first");
  EngineWork::SetBeforeWork(nullptr);
  EXPECT_TRUE(refused);
}

}  // namespace

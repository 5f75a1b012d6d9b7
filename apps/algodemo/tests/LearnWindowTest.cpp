// The learning scenario in a real window, driven as a person would with the pointer and
// the mouse button: the box outlined with the shape-edit tool on box.png, the Next
// button, and the proposed outline on box_in_scene.png; screenshots of both steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "BoxPictures.h"
#include "DrawSelectionTool.h"
#include "EngineFixture.h"
#include "EngineWork.h"
#include "GuiTest.h"
#include "LearnTask.h"
#include "Options.h"
#include "ViewFixture.h"

namespace {

// What the main window will do for the Learn mode, cut down to one view, the shape-edit
// tool, a learning task over two pictures and a Next button.
class LearnWindow {
 public:
  LearnWindow(std::vector<std::unique_ptr<Kestrel::Images::wxKImage>>* pictures, Database* database)
      : pictures_(pictures) {
    frame = new wxFrame(nullptr, wxID_ANY, "learn", wxPoint(0, 0), wxDefaultSize);
    view = new AlgoTest::CountingView(frame);
    next = new wxButton(frame, wxID_FORWARD, "Next");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    sizer->Add(next, 0, wxALL, 4);
    frame->SetSizer(sizer);
    frame->SetClientSize(wxSize(640, 520));
    tool = std::make_unique<DrawSelectionTool>(view);
    task = std::make_unique<LearnTask>(static_cast<int>(pictures->size()), database);
    // ShowPicture changes index only at its end, so each click of the button goes one picture
    // further.
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPicture(index + 1); });
    view->SetTool(tool.get());
    view->SetTask(task.get());
    frame->Show();
    // The clicks below need real screen positions, so the window has to be on screen with a size
    // first. The wait gives up after 3 seconds without failing.
    KGuiTest::PumpUntil([&] { return view->IsShownOnScreen() && view->GetClientSize().x > 0; }, 3000);
    ShowPicture(0);
    KGuiTest::PumpEvents(200);
  }
  // The view is detached from the tool, the task and the shapes before the task goes, because the
  // shapes it draws come from that task. The last pump lets wx carry out the deferred Destroy.
  ~LearnWindow() {
    view->SetTool(nullptr);
    view->SetTask(nullptr);
    view->SetShapes(nullptr);
    task.reset();
    frame->Destroy();
    KGuiTest::PumpEvents(50);
  }
  // Past the last picture nothing happens: with two pictures, Next at index 1 asks for 2 and
  // returns with index still 1. Only the upper end is checked.
  void ShowPicture(int i) {
    if (i >= static_cast<int>(pictures_->size())) return;
    Kestrel::Images::wxKImage* picture = (*pictures_)[static_cast<size_t>(i)].get();
    view->SetImage(picture);
    task->SetImage(i, picture);
    // Set after SetImage has returned, so a test that waits for the new index knows the task's
    // work for that picture is over.
    index = i;
    view->SetShapes(task->GetShapes());
  }
  // Where an image pixel of the picture shown is on the screen.
  wxPoint ScreenPoint(const wxPoint& imagePoint) const {
    return view->ClientToScreen(AlgoTest::WindowPoint(view, imagePoint));
  }
  // Moves the pointer there and clicks, as a person would.
  void ClickImage(const wxPoint& imagePoint) {
    wxUIActionSimulator simulator;
    const wxPoint at = ScreenPoint(imagePoint);
    simulator.MouseMove(at.x, at.y);
    // The pointer's move is handled by the window before the button goes down.
    KGuiTest::PumpEvents(60);
    simulator.MouseClick();
    KGuiTest::PumpEvents(150);
  }

  wxFrame* frame;
  AlgoTest::CountingView* view;
  wxButton* next;
  std::unique_ptr<DrawSelectionTool> tool;
  std::unique_ptr<LearnTask> task;
  // No picture is shown until the constructor calls ShowPicture(0).
  int index = -1;

 private:
  // Not owned: the vector and its pictures must outlive the window.
  std::vector<std::unique_ptr<Kestrel::Images::wxKImage>>* pictures_;
};

// Red and blue must be low too, so white (255, 255, 255) does not count. The position must lie
// inside the image, which is not checked here.
bool IsGreen(const wxImage& screen, int x, int y) {
  return screen.GetGreen(x, y) > 180 && screen.GetRed(x, y) < 90 && screen.GetBlue(x, y) < 90;
}

// Searches a square around the point, 7 x 7 pixels for a radius of 3, leaving out positions beyond
// the screenshot.
bool GreenNear(const wxImage& screen, const wxPoint& at, int radius) {
  for (int y = at.y - radius; y <= at.y + radius; ++y)
    for (int x = at.x - radius; x <= at.x + radius; ++x)
      if (x >= 0 && y >= 0 && x < screen.GetWidth() && y < screen.GetHeight() && IsGreen(screen, x, y)) return true;
  return false;
}

class LearnWindowTest : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    // The options are global, so settings from an earlier test would otherwise carry over.
    g_options = Options();
    for (const char* name : {"box.png", "box_in_scene.png"}) {
      pictures_.push_back(AlgoTest::LoadPicture(name));
      if (!pictures_.back()) GTEST_SKIP() << name << " not in the test data";
    }
    database_ = std::make_unique<Database>("Orbiscan.db");
  }
  void TearDown() override {
    // A failed ASSERT leaves the test early, so the slowing hook is removed here as well.
    EngineWork::SetBeforeWork(nullptr);
    database_.reset();
    pictures_.clear();
    AlgoTest::EngineTest::TearDown();
  }

  std::vector<std::unique_ptr<Kestrel::Images::wxKImage>> pictures_;
  std::unique_ptr<Database> database_;
};

TEST_F(LearnWindowTest, TheBoxOutlinedOnOnePictureIsProposedOnTheNext) {
  LearnWindow window(&pictures_, database_.get());
  ShapeList* box = window.view->GetShapes();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->Items.empty());

  // The box's corners, 5 pixels inside the picture, then a click back on the first.
  const std::vector<wxPoint> corners = AlgoTest::InsetOutline(*pictures_[0], 5);
  for (const wxPoint& corner : corners) window.ClickImage(corner);
  // Slightly off the first corner, as a hand would be. The click must close the polygon without
  // adding a vertex, which the comparison with corners checks.
  window.ClickImage(corners.front() + wxPoint(2, 1));
  ASSERT_EQ(box->Items.size(), 1u) << "the polygon was not closed";
  EXPECT_EQ(box->Selected, box->Items.front().get());
  EXPECT_EQ(box->Items.front()->GetPoints(), corners);

  std::string shot = KGuiTest::SaveScreenshot("algodemo-learn-outlined");
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk()) << "no screenshot";
  wxRect picture = window.view->GetImageRect();
  // The view gives the rectangle in its client coordinates, while the screenshot is indexed by
  // screen position.
  picture.SetPosition(window.view->ClientToScreen(picture.GetPosition()));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, wxRect(picture).Deflate(30), *wxBLACK)) << "the picture";
  for (const wxPoint& corner : corners) EXPECT_TRUE(GreenNear(screen, window.ScreenPoint(corner), 3));
  // Along the top edge, between the vertex marks: the dotted outline.
  int green = 0;
  for (int x = 40; x < 280; ++x) {
    const wxPoint at = window.ScreenPoint(wxPoint(x, 5));
    // A column counts once, whether the line falls on this row or the one below. Of the 240
    // columns more than 60 must be green, but not all of them.
    green += IsGreen(screen, at.x, at.y) || IsGreen(screen, at.x, at.y + 1);
  }
  EXPECT_GT(green, 60);
  EXPECT_LT(green, 240) << "new outlines are dotted";

  // Next, with learning slowed down: the window keeps painting and shows its progress.
  EngineWork::SetBeforeWork([] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); });
  int firstPaint = -1, lastPaint = -1;
  bool progressSeen = false, inputDisabled = false;
  wxTimer watcher;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Only ticks during engine work are sampled. If none came, both paint counts would stay -1 and
    // their difference of 0 would fail the test.
    if (!EngineWork::IsRunning()) return;
    if (firstPaint < 0) firstPaint = window.view->paints;
    lastPaint = window.view->paints;
    progressSeen = progressSeen || EngineWork::IsProgressShown();
    inputDisabled = inputDisabled || !window.frame->IsEnabled();
    // Asks for a repaint at each tick, so the count rises only if paint events are still handled
    // during the work.
    window.view->Refresh();
  });
  watcher.Start(50);
  KGuiTest::ClickAt(window.next->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return window.index == 1; }, 10000));
  watcher.Stop();
  EngineWork::SetBeforeWork(nullptr);
  EXPECT_TRUE(progressSeen);
  EXPECT_TRUE(inputDisabled);
  EXPECT_GE(lastPaint - firstPaint, 5) << "the view repainted during the work";
  EXPECT_TRUE(window.frame->IsEnabled()) << "input is back";

  // Fetched again, as ShowPicture has given the view the second picture's shapes.
  ShapeList* scene = window.view->GetShapes();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->Items.size(), 1u) << "no outline proposed on the scene";
  const std::vector<wxPoint> proposed = scene->Items.front()->GetPoints();
  EXPECT_LT(AlgoTest::DistanceToSceneReference(proposed), 10.0);

  // Lets the proposed outline reach the screen before the screenshot.
  KGuiTest::PumpEvents(200);
  shot = KGuiTest::SaveScreenshot("algodemo-learn-proposed");
  screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk()) << "no screenshot";
  picture = window.view->GetImageRect();
  picture.SetPosition(window.view->ClientToScreen(picture.GetPosition()));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, wxRect(picture).Deflate(30), *wxBLACK)) << "the scene";
  for (const wxPoint& corner : proposed) EXPECT_TRUE(GreenNear(screen, window.ScreenPoint(corner), 3));
}

}  // namespace

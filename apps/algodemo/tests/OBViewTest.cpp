// The image view: where the picture sits at each zoom, the zoom steps, which handler a
// key or mouse event reaches, and what SetImage and the draw hook produce.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "Task.h"
#include "Tool.h"
#include "ViewFixture.h"

namespace {

using AlgoTest::SendKey;
using AlgoTest::SendMouse;
using AlgoTest::SolidPicture;
using AlgoTest::ViewWindow;

// A tool and a task that note what reached them, in one shared log.
struct Log {
  std::vector<std::string> calls;
};

// Each call appends a line to the shared log, so the order of the entries shows the order in which
// the view called the tool and the task. The log is held by raw pointer and has to outlive the
// tool, because taking the tool off the view still writes "deactivate".
class RecordingTool : public Tool {
 public:
  RecordingTool(OBView* view, Log* log, bool takesKeys) : Tool(view), log_(log), takesKeys_(takesKeys) {}
  wxString GetName() override { return "recording"; }
  wxString GetDescription() override { return ""; }
  wxImage GetIcon() override { return wxImage(16, 16); }
  // The entry tells whether a list came with the activation, not which list it was.
  void Activate(ShapeList* shapes) override {
    log_->calls.push_back(shapes ? "activate list" : "activate none");
  }
  void Deactivate() override { log_->calls.push_back("deactivate"); }
  void OnMouse(wxMouseEvent&) override { log_->calls.push_back("tool mouse"); }
  bool OnKey(wxKeyEvent&) override {
    log_->calls.push_back("tool key");
    // The answer decides the key's path: true ends it at the tool, false lets the view offer the
    // key to the task next.
    return takesKeys_;
  }

 private:
  Log* log_;
  bool takesKeys_;
};

class RecordingTask : public Task {
 public:
  RecordingTask(Log* log, bool takesKeys) : log_(log), takesKeys_(takesKeys) {}
  bool OnKey(wxKeyEvent&) override {
    log_->calls.push_back("task key");
    return takesKeys_;
  }
  void SetImage(int, Kestrel::Images::wxKImage*) override {}
  int GetImageCount() override { return 0; }
  ShapeList* GetShapes() override { return nullptr; }

 private:
  Log* log_;
  bool takesKeys_;
};

// A picture smaller than the window is centred: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60. A
// larger one starts at a margin of 5, and the virtual size is the scaled picture plus that margin
// on both sides, 640 + 10 by 480 + 10. Window points go back by subtracting the corner and
// dividing by the zoom: (25 - 5) / 2 = 10, while (4 - 5) / 2 = -0.5 becomes 0.
TEST(OBViewPlacement, PictureCornerVirtualSizeAndWindowToImage) {
  const struct {
    wxSize client;
    double zoom;
    wxRect imageRect;
    wxSize virtualSize;
    wxPoint window, image;
  } cases[] = {
      {{800, 600}, 1.0, {80, 60, 640, 480}, {650, 490}, {80, 60}, {0, 0}},
      {{500, 400}, 1.0, {5, 5, 640, 480}, {650, 490}, {105, 45}, {100, 40}},
      // Scaled 1280 x 960: the corner sits at the margin, two window pixels per image pixel.
      {{500, 400}, 2.0, {5, 5, 1280, 960}, {1290, 970}, {25, 45}, {10, 20}},
      // Left of the picture: truncation toward zero, not down.
      {{500, 400}, 2.0, {5, 5, 1280, 960}, {1290, 970}, {4, 4}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.client.x << "x" << c.client.y << " zoom " << c.zoom);
    // A new window for each case, so that no scroll position or zoom is carried over from the one
    // before.
    ViewWindow window(c.client);
    auto picture = SolidPicture(640, 480, 10, 20, 30);
    window.view->SetZoom(c.zoom);
    window.view->SetImage(picture.get());
    EXPECT_EQ(window.view->GetViewStart(), wxPoint(0, 0));
    EXPECT_EQ(window.view->GetImageRect(), c.imageRect);
    EXPECT_EQ(window.view->VirtualArea(), c.virtualSize);
    EXPECT_EQ(window.view->WindowToImage(c.window), c.image);
  }
}

TEST(OBViewPlacement, ScrollingMovesTheCornerAndTheRectConversion) {
  ViewWindow window(wxSize(500, 400));
  auto picture = SolidPicture(640, 480, 10, 20, 30);
  window.view->SetImage(picture.get());
  // One scroll unit is one pixel: the corner moves from (5, 5) to (5 - 30, 5 - 20) = (-25, -15).
  window.view->Scroll(30, 20);
  EXPECT_EQ(window.view->GetImageRect(), wxRect(-25, -15, 640, 480));
  window.view->SetZoom(2.0);
  // The scroll position survives the change of zoom, so the corner is still (-25, -15): (25 + 25)
  // / 2 = 25 and (45 + 15) / 2 = 30. The odd sizes 41 and 21 are halved and cut to 20 and 10.
  EXPECT_EQ(window.view->WindowToImageRect(wxRect(25, 45, 41, 21)), wxRect(25, 30, 20, 10));
}

TEST(OBViewZoom, StepsThroughTheLevelsAndStopsAtTheEnds) {
  const struct {
    double start;
    bool in;
    std::vector<double> expected;
  } cases[] = {
      {1.0, true, {2.0, 3.0, 4.0, 4.0}},
      {1.0, false, {0.5, 0.25, 0.25}},
      // Equally near 0.5 and 1.0: the lower step is the nearest.
      {0.75, true, {1.0}},
      {0.75, false, {0.25}},
      {1.3, true, {2.0}},
      {1.3, false, {0.5}},
      {0.05, true, {0.5}},
      {5.0, false, {3.0}},
  };
  ViewWindow window(wxSize(400, 300));
  auto picture = SolidPicture(200, 100, 0, 0, 0);
  window.view->SetImage(picture.get());
  for (const auto& c : cases) {
    window.view->SetZoom(c.start);
    std::vector<double> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      if (c.in)
        window.view->ZoomIn();
      else
        window.view->ZoomOut();
      seen.push_back(window.view->GetZoom());
    }
    EXPECT_EQ(seen, c.expected) << "from " << c.start << (c.in ? " in" : " out");
  }
}

TEST(OBViewZoom, AStepKeepsThePicturesMiddleInTheWindowsMiddle) {
  ViewWindow window(wxSize(400, 300));
  auto picture = SolidPicture(300, 200, 0, 0, 0);
  window.view->SetImage(picture.get());
  window.view->ZoomIn();  // 600 x 400 in 400 x 300
  EXPECT_EQ(window.view->VirtualArea(), wxSize(610, 410));
  // Half of what does not fit: (600 - 400) / 2 = 100 and (400 - 300) / 2 = 50.
  EXPECT_EQ(window.view->GetViewStart(), wxPoint(100, 50));
  window.view->ZoomOut();  // back to 300 x 200: it fits, no scrolling
  EXPECT_EQ(window.view->GetViewStart(), wxPoint(0, 0));
  EXPECT_EQ(window.view->GetImageRect(), wxRect(50, 50, 300, 200));
}

TEST(OBViewEvents, KeysGoToTheToolThenTheTaskElseOn) {
  const struct {
    bool tool, toolTakes, task, taskTakes;
    std::vector<std::string> calls;
    bool skipped;
  } cases[] = {
      {true, true, true, true, {"tool key"}, false},
      {true, false, true, true, {"tool key", "task key"}, false},
      {true, false, true, false, {"tool key", "task key"}, true},
      {false, false, true, true, {"task key"}, false},
      {false, false, false, false, {}, true},
  };
  for (const auto& c : cases) {
    ViewWindow window(wxSize(200, 200));
    Log log;
    RecordingTool tool(window.view, &log, c.toolTakes);
    RecordingTask task(&log, c.taskTakes);
    if (c.tool) window.view->SetTool(&tool);
    if (c.task) window.view->SetTask(&task);
    // Setting the tool has already logged its activation; only the key's own path is to be
    // compared.
    log.calls.clear();
    // SendKey gives true when no handler kept the key and the event was skipped.
    EXPECT_EQ(SendKey(window.view, 'A'), c.skipped);
    EXPECT_EQ(log.calls, c.calls);
    // The tool and the task are declared after the window and so are destroyed before it; the view
    // must let go of them first.
    window.view->SetTool(nullptr);
    window.view->SetTask(nullptr);
  }
}

TEST(OBViewEvents, MouseGoesToTheToolOrOnToTheBaseView) {
  ViewWindow window(wxSize(200, 200));
  Log log;
  RecordingTool tool(window.view, &log, false);
  // Without a tool the wheel event is skipped on to the base view; with one, the same event stops
  // at the tool.
  EXPECT_TRUE(SendMouse(window.view, wxEVT_MOUSEWHEEL, wxPoint(10, 10)));
  EXPECT_TRUE(log.calls.empty());

  window.view->SetTool(&tool);
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_MOTION, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOUSEWHEEL,
                           wxEVT_LEFT_DCLICK, wxEVT_ENTER_WINDOW})
    EXPECT_FALSE(SendMouse(window.view, type, wxPoint(10, 10)));
  EXPECT_EQ(log.calls.size(), 1u + 7u);  // the activation, then each event
  window.view->SetTool(nullptr);
}

TEST(OBViewEvents, ToolsAreActivatedWithTheCurrentList) {
  ShapeList list;
  ViewWindow window(wxSize(200, 200));
  Log log;
  RecordingTool first(window.view, &log, false), second(window.view, &log, false);
  window.view->SetTool(&first);
  // A new list reaches the active tool as a deactivation followed by an activation, so a tool
  // never has to notice a swapped list by itself.
  window.view->SetShapes(&list);
  window.view->SetTool(&second);
  window.view->SetTool(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"activate none", "deactivate", "activate list", "deactivate",
                                                 "activate list", "deactivate"}));
}

TEST(OBViewImage, SetImageShowsTheExactPixelsAndNullKeepsTheSize) {
  ViewWindow window(wxSize(300, 200));
  // An odd width: packed rows of 3 x 5 bytes, which an aligned stride would skew.
  HKImage handle = nullptr;
  const unsigned char grey[] = {0, 40, 80, 120, 160, 200, 240, 1, 2, 3};  // 5 x 2, 8-bit grey
  // The stride of 5 equals the width: the source rows are packed too.
  ASSERT_GE(KImageCreateFromData(kpfGrayscale, 5, 2, 0, 0, 0, 5, grey, &handle), 0);
  std::unique_ptr<Kestrel::Images::wxKImage> picture(Kestrel::Images::wxKImage::FromNewHandle(handle));
  window.view->SetImage(picture.get());
  ASSERT_NE(window.view->GetBitmap(), nullptr);
  const wxImage shown = window.view->GetBitmap()->ConvertToImage();
  ASSERT_EQ(shown.GetSize(), wxSize(5, 2));
  for (int i = 0; i < 10; ++i) {
    const int x = i % 5, y = i / 5;
    EXPECT_EQ(shown.GetRed(x, y), grey[i]) << x << "," << y;
    EXPECT_EQ(shown.GetGreen(x, y), grey[i]);
    EXPECT_EQ(shown.GetBlue(x, y), grey[i]);
  }
  // The source picture goes away while the view still shows it.
  picture.reset();
  EXPECT_TRUE(window.view->GetBitmap()->IsOk()) << "the bitmap owns its pixels";

  ShapeList list;
  window.view->SetShapes(&list);
  window.view->SetImage(nullptr);
  EXPECT_EQ(window.view->GetBitmap(), nullptr);
  EXPECT_EQ(window.view->GetShapes(), nullptr);
  // The bitmap and the shapes are dropped, but the last picture's size still determines the
  // layout.
  EXPECT_EQ(window.view->GetImageRect().GetSize(), wxSize(5, 2));
}

TEST(OBViewDrawing, PictureThenShapesThenTheInvalidMark) {
  // The options are global, so defaults are restored in case an earlier test changed them.
  g_options = Options();
  ShapeList list;
  ViewWindow window(wxSize(200, 200));
  auto picture = SolidPicture(120, 100, 0, 0, 200);
  window.view->SetImage(picture.get());
  list.Selected = AlgoTest::AddOutline(list, {{40, 40}, {100, 40}, {100, 90}, {40, 90}});
  window.view->SetShapes(&list);

  wxImage drawn = AlgoTest::Drawn(window.view, wxSize(120, 100));
  EXPECT_EQ(drawn.GetBlue(5, 95), 200) << "the picture";
  // The 9 x 9 square is centred on the outline's corner at (40, 40).
  EXPECT_GT(AlgoTest::CountGreen(drawn, wxRect(36, 36, 9, 9)), 10) << "a vertex mark of the selected outline";
  // This point lies inside the mark's square but outside the outline, so the picture's blue must
  // show here.
  EXPECT_EQ(drawn.GetBlue(18, 18), 200) << "no invalid mark on a valid list";

  // The list is changed in place without another SetShapes: the flag is read when drawing.
  list.Invalid = true;
  drawn = AlgoTest::Drawn(window.view, wxSize(120, 100));
  int grey = 0, white = 0;
  for (int y = 10; y < 26; ++y)
    for (int x = 10; x < 26; ++x) {
      const int r = drawn.GetRed(x, y), g = drawn.GetGreen(x, y), b = drawn.GetBlue(x, y);
      // Only pixels with equal channels count, which leaves out the picture's (0, 0, 200); the
      // upper limit of 160 keeps white out of the grey count.
      grey += r == g && g == b && r > 100 && r < 160;
      white += r == 255 && g == 255 && b == 255;
    }
  EXPECT_GT(grey, 20);
  EXPECT_GT(white, 20);
  EXPECT_EQ(drawn.GetBlue(9, 9), 200) << "the mark stays in its 16 x 16 square at (10, 10)";
  EXPECT_EQ(drawn.GetBlue(27, 27), 200);
}

}  // namespace

// A long video (twenty thousand pictures) opened and left as a person does it: the
// window keeps answering while the mode starts and while it closes, any picture is
// reached by its number, and the picture-number list holds the numbers around the
// picture shown. The numbers the list offers, for short and long sources.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "ImageLoader.h"
#include "MainWindowFixture.h"
#include "PictureNumbers.h"
#include "TourDriving.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;
using PictureNumbers::Span;
using Clock = std::chrono::steady_clock;

TEST(PictureNumbers, TheListHoldsTheNumbersAroundThePictureShown) {
  const int span = PictureNumbers::kSpan, margin = PictureNumbers::kMargin;
  const Span centred{15000 - span / 2, 15000 + span / 2 - 1};
  struct Case {
    const char* what;
    Span shown;
    int count, number;
    Span expected;
  } cases[] = {
      {"no pictures", Span(), 0, 1, Span()},
      {"a short source: every number", Span(), 3, 2, {1, 3}},
      {"a source of exactly one span", Span(), span, span, {1, span}},
      {"a long source, at its start", Span(), 20000, 1, {1, span}},
      {"at its end", Span(), 20000, 20000, {20000 - span + 1, 20000}},
      {"in its middle: centred", Span(), 20000, 15000, centred},
      {"well inside: kept", centred, 20000, 15000 + span / 2 - 1 - margin, centred},
      {"near the end of the span: moves", centred, 20000, 15000 + span / 2 - margin,
       {15000 - margin, 15000 - margin + span - 1}},
      {"near its start: moves", centred, 20000, 15000 - span / 2 + margin - 1,
       {15000 - span + margin - 1, 15000 + margin - 2}},
      {"outside it: centred on the number", centred, 20000, 3000, {3000 - span / 2, 3000 + span / 2 - 1}},
      {"the source's end needs no margin", {20000 - span + 1, 20000}, 20000, 19999, {20000 - span + 1, 20000}},
      {"nor its start", {1, span}, 20000, 2, {1, span}},
      {"a span of a longer source: centred anew", {30000, 30000 + span - 1}, 20000, 1, {1, span}},
      {"a number past the end: the last", Span(), 20000, 25000, {20000 - span + 1, 20000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Span got = PictureNumbers::Follow(c.shown, c.count, c.number);
    EXPECT_EQ(got.first, c.expected.first);
    EXPECT_EQ(got.last, c.expected.last);
  }
  EXPECT_EQ(PictureNumbers::Entries({1, 3}, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PictureNumbers::Entries({50, 52}, 20000), (std::vector<int>{1, 50, 51, 52, 20000}));
  EXPECT_TRUE(PictureNumbers::Entries(Span(), 20000).empty());
}

// Notes the longest time the window's event loop went without serving its timer.
class Heartbeat : public wxTimer {
 public:
  Heartbeat() { Start(20); }
  void Restart() {
    last_ = Clock::now();
    longest_ = Clock::duration::zero();
  }
  long LongestGapMilliseconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::max(longest_, Clock::now() - last_)).count());
  }
  void Notify() override {
    const Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }

 private:
  Clock::time_point last_ = Clock::now();
  Clock::duration longest_ = Clock::duration::zero();
};

class LongVideo : public MainWindowTest {
 protected:
  static constexpr int kPictures = 20000;

  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Small pictures of a fast codec: the length is what counts here. The test source
    // draws a running number, so the pictures shown differ.
    video_ = DataFile("long.avi");
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v " +
                             std::to_string(kPictures) + " -threads 1 -c:v mjpeg -q:v 5 '" + video_ + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }

  std::string video_;
};

void TypeIntoBox(wxComboBox* box, const wxString& text) {
  Tour::ClickWindow(box);
  box->SelectAll();
  wxUIActionSimulator simulator;
  simulator.Text(text.utf8_str());
  KGuiTest::PumpEvents(100);
  simulator.Char(WXK_RETURN);
  KGuiTest::PumpEvents(300);
}

TEST_F(LongVideo, TheWindowAnswersWhileItOpensAndLeavesTheVideoAndReachesAnyPicture) {
  Frm* frame = Open();
  Heartbeat heartbeat;
  frame->GetSourceChoice()->SetSelection(2);  // "Video File"
  wxArrayString files;
  files.Add(wxString::FromUTF8(video_.c_str()));
  ChooseFilesNext(files);
  wxWindow* recognize = frame->GetMainToolbar()->FindWindow(Frm::ID_RECOGNIZE_BUTTON);
  ASSERT_NE(recognize, nullptr);
  heartbeat.Restart();
  Tour::ClickWindow(recognize);
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return frame->GetTask() != nullptr; }, 5000)) << "the mode did not start";
  KGuiTest::PumpEvents(200);
  EXPECT_LT(heartbeat.LongestGapMilliseconds(), 1000) << "the window stopped answering while the video opened";
  ASSERT_EQ(frame->GetSource()->GetCount(), kPictures);
  EXPECT_EQ(Status(1), wxString::Format("(1 / %d) %s", kPictures, video_));

  wxComboBox* number = frame->GetImageNumber();
  EXPECT_EQ(number->GetValue(), "1");
  EXPECT_LE(number->GetCount(), static_cast<unsigned>(PictureNumbers::kSpan + 2));
  EXPECT_EQ(number->GetString(number->GetCount() - 1), wxString::Format("%d", kPictures)) << "the last is offered";
  EXPECT_TRUE(number->GetToolTipText().Contains(wxString::Format("1 to %d", kPictures))) << number->GetToolTipText();

  // Any picture by its number, and its neighbours in the list.
  TypeIntoBox(number, "15000");
  EXPECT_EQ(frame->GetCurrentIndex(), 14999);
  EXPECT_EQ(Status(1), wxString::Format("(15000 / %d) %s", kPictures, video_));
  EXPECT_EQ(number->GetValue(), "15000");
  for (const char* near : {"1", "14990", "15000", "15010", "20000"})
    EXPECT_NE(number->FindString(near), wxNOT_FOUND) << near;
  frame->ProcessCommand(Frm::ID_NEXT);
  EXPECT_EQ(frame->GetCurrentIndex(), 15000);
  EXPECT_EQ(number->GetValue(), "15001");
  KGuiTest::SaveScreenshot("algodemo-long-video-15001");
  // The next number chosen in the open list, as its arrow opens it, from a picture at
  // the edge of the numbers it holds: the list moves on with the picture.
  TypeIntoBox(number, "15039");
  ASSERT_EQ(frame->GetCurrentIndex(), 15038);
  ASSERT_EQ(number->FindString("15080"), wxNOT_FOUND);
  const wxRect box = number->GetScreenRect();
  Tour::ClickAtScreen(wxPoint(box.GetRight() - 8, box.y + box.height / 2));
  KGuiTest::PumpEvents(300);
  KGuiTest::SaveScreenshot("algodemo-long-video-list");
  wxUIActionSimulator simulator;
  simulator.Char(WXK_DOWN);
  KGuiTest::PumpEvents(100);
  simulator.Char(WXK_RETURN);
  KGuiTest::PumpEvents(300);
  EXPECT_EQ(frame->GetCurrentIndex(), 15039);
  EXPECT_EQ(number->GetValue(), "15040");
  EXPECT_NE(number->FindString("15080"), wxNOT_FOUND);
  KGuiTest::SaveScreenshot("algodemo-long-video-15040");

  // The last picture, and the list follows it.
  TypeIntoBox(number, "20000");
  EXPECT_EQ(frame->GetCurrentIndex(), kPictures - 1);
  EXPECT_NE(number->FindString("19950"), wxNOT_FOUND);
  EXPECT_LE(number->GetCount(), static_cast<unsigned>(PictureNumbers::kSpan + 2));

  // File > Exit: acted on at once, and the window is gone within a second.
  wxTheApp->SetExitOnFrameDelete(false);
  heartbeat.Restart();
  const Clock::time_point asked = Clock::now();
  Tour::ChooseMenuItem(frame, 'f', 'x');
  const bool gone = KGuiTest::PumpUntil([&] { return !frame_; }, 5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
  wxTheApp->SetExitOnFrameDelete(true);
  ASSERT_TRUE(gone) << "File > Exit did not close the window";
  // Choosing the menu item takes its own 700 ms of pumping.
  EXPECT_LT(took, 1700) << "closing took " << took << " ms";
  EXPECT_LT(heartbeat.LongestGapMilliseconds(), 1000) << "the window stopped answering while it closed";
}

}  // namespace

// The main window with the test camera playing box_in_scene.png frames: live recognition,
// the camera as a recorded source for Learn, and the database commands while a
// recognition runs, the failures of the database included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/checklst.h>
#include <wx/filedlg.h>
#include <wx/timer.h>
#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "BoxPictures.h"
#include "CaptureFixture.h"
#include "Choosers.h"
#include "EarlierRecording.h"
#include "EngineModels.h"
#include "FrameCapturer.h"
#include "wxFrameWatch.h"
#include "GuiTest.h"
#include "ImageLoader.h"
#include "MainWindowFixture.h"
#include "OBModel.h"
#include "OBView.h"
#include "ShapeList.h"
#include "SqliteTool.h"
#include "StderrCapture.h"
#include "TestData.h"
#include "TourDriving.h"
#include "VideoProbe.h"
#include "wxOBModel.h"

namespace {

using Frm = OBSampleFrm;

// How the user records over an earlier recording in RecordOver.
struct RecordingDrive {
  std::string earlier;  // the file recorded over
  std::string screens;  // the screenshots' names start so
  // Each runs on the GUI thread: once Replace was clicked (before the program goes on),
  // while the recording runs (after the capture started), and as each message comes up
  // before it is seen.
  std::function<void()> onReplaced, whileRecording, onMessage;
};

class LiveWindow : public AlgoTest::MainWindowTest {
 protected:
  void SetUp() override {
    AlgoTest::MainWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    scene_ = KTest::DataFile("box_in_scene.png");
    if (scene_.empty()) GTEST_SKIP() << "box_in_scene.png not in the test data";
    // Ten frames of the scene, played again from the start after the last.
    video_ = DataFile("scene.avi");
    const std::string make = "ffmpeg -loglevel error -y -loop 1 -i '" + scene_ +
                             "' -frames:v 10 -r 10 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p '" + video_ + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ConfigureCamera("");
  }
  // The desk camera playing the scene video, with `extra` lines.
  void ConfigureCamera(const std::string& extra) {
    camera_.Configure("camera Desk\nformat 512 384 10\ncurrent 512 384 10\nframe 512 384\nvideo " + video_ +
                      "\nentry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n" +
                      extra);
  }
  void TearDown() override {
    Discard();  // the capture gives its device-manager reference back before the camera files go
    AlgoTest::MainWindowTest::TearDown();
  }

  // The box as the user outlines it on box.png, stored under `name`.
  void StoreBox(const char* name) {
    std::unique_ptr<Kestrel::Images::wxKImage> box = AlgoTest::LoadPicture("box.png");
    ASSERT_TRUE(box);
    std::unique_ptr<Kestrel::Orbiscan::wxOBModel> model(EngineCreateModel());
    ShapeList list;
    list.Items.push_back(
        std::make_unique<ShapeItem>(0, 0.0, ShapeItem::CreateShape(AlgoTest::InsetOutline(*box, 5)), true));
    list.Learn(model.get(), box.get());
    EngineRemoveModel(kLearningModelId);
    uint32_t size = 0;
    ASSERT_GE(OBModelGetSize(model->GetHandle(), &size), 0);
    std::vector<unsigned char> blob(size);
    ASSERT_GE(OBModelSaveToMemoryEx(model->GetHandle(), blob.data(), size, &size), 0);
    frame_->GetDatabase().Add(name, blob.data(), static_cast<int>(size));
  }

  // The labels of the next frame shown after now.
  std::vector<std::string> LabelsOfANewFrame() {
    std::vector<std::string> labels;
    ShapeList* before = frame_->GetView()->GetShapes();
    KGuiTest::PumpUntil([&]() { return frame_->GetView()->GetShapes() && frame_->GetView()->GetShapes() != before; },
                        5000);
    KGuiTest::PumpUntil([&]() { return frame_->GetView()->GetShapes() != nullptr; }, 5000);
    if (ShapeList* shapes = frame_->GetView()->GetShapes())
      for (const auto& item : shapes->Items) labels.push_back(std::string(item->Label.utf8_str()));
    return labels;
  }

  void PressSpace() {
    wxUIActionSimulator simulator;
    const wxRect view = frame_->GetView()->GetScreenRect();
    simulator.MouseMove(view.x + view.width / 2, view.y + view.height / 2);
    KGuiTest::PumpEvents(100);
    frame_->GetView()->SetFocus();
    simulator.Char(WXK_SPACE);
  }

  std::vector<wxString> RecordOver(const RecordingDrive& drive);

  std::string scene_, video_;
  AlgoTest::TestCameraFiles camera_;
};

// A file's CRC-32, to tell whether its bytes changed.
uint32_t Checksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Where a window without a title stands on screen, as xdotool finds it: GTK's own
// questions have none (every window of wx's has one). Empty while there is none but the
// screen's root and the 1 x 1 windows GTK keeps.
wxRect UntitledWindowOnScreen() {
  const char* find =
      "for w in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do "
      "xdotool getwindowgeometry --shell $w | tr '\\n' ' '; echo; done";
  wxRect found;
  if (FILE* pipe = popen(find, "r")) {
    char line[512];
    while (fgets(line, sizeof(line), pipe)) {
      int window = 0, x = 0, y = 0, width = 0, height = 0;
      if (std::sscanf(line, "WINDOW=%d X=%d Y=%d WIDTH=%d HEIGHT=%d", &window, &x, &y, &width, &height) != 5) continue;
      const wxRect rect(x, y, width, height);
      if (width > 1 && height > 1 && rect.GetPosition() != wxPoint(0, 0)) found = rect;
    }
    pclose(pipe);
  }
  return found;
}

bool IsBoxLabel(const std::string& label, const char* name) {
  return std::regex_match(label, std::regex(std::string(name) + " \\([0-9]+\\)"));
}

TEST_F(LiveWindow, LiveRecognitionLabelsEachFrameAndSpaceEndsIt) {
  Frm* frame = Open();
  StoreBox("box");
  Tour::DialogAnswerer confirm([](wxDialog* dialog) { dialog->EndModal(wxID_OK); });
  frame->ProcessCommand(Frm::ID_LIVE_RECOGNITION);
  ASSERT_NE(frame->GetCapture(), nullptr);
  EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo - Live Recognition");
  EXPECT_TRUE(frame->GetLayoutManager().GetPane("finish_capture").IsShown());
  EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(Frm::ID_OPTIONS));
  const std::vector<std::string> labels = LabelsOfANewFrame();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(IsBoxLabel(labels[0], "box")) << labels[0];
  KGuiTest::SaveScreenshot("algodemo-live-recognition");

  PressSpace();
  ASSERT_TRUE(KGuiTest::PumpUntil([&]() { return !frame->GetCapture(); }, 5000));
  EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo");
  EXPECT_FALSE(frame->GetLayoutManager().GetPane("finish_capture").IsShown());
  EXPECT_EQ(frame->GetSource(), nullptr) << "live recognition records nothing";
  EXPECT_EQ(frame->GetDatabase().CheckedChangedListener, nullptr);
}

// A camera that stops delivering, or whose fetches fail, is never shown as live: the
// picture is dimmed, its labels go and the view says why; the frames and their labels
// come back as soon as the camera delivers, in the same live recognition.
TEST_F(LiveWindow, AStoppedOrFailingCameraIsShownAsNotLiveUntilItDeliversAgain) {
  ConfigureCamera("errortext The sensor does not answer\n");
  Frm* frame = Open();
  StoreBox("box");
  std::vector<wxString> texts;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    texts.push_back(Tour::DialogText(dialog));
    dialog->EndModal(wxID_OK);
  });
  frame->ProcessCommand(Frm::ID_LIVE_RECOGNITION);
  ASSERT_NE(frame->GetCapture(), nullptr);
  ASSERT_EQ(LabelsOfANewFrame().size(), 1u);
  OBView* view = frame->GetView();
  EXPECT_EQ(view->GetNotice(), "");

  struct Case {
    const char* control;
    const char* notice;
    const char* screen;
  } cases[] = {
      {"noframe\n", "No picture from the camera", "algodemo-live-no-frames"},
      {"fail -3\n", "No picture from the camera: The sensor does not answer", "algodemo-live-fetch-fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    camera_.Control(c.control);
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !view->GetNotice().empty(); },
                                    Kestrel::Gui::FrameWatch::kStaleAfterMs + 2000));
    EXPECT_EQ(view->GetNotice(), c.notice);
    EXPECT_EQ(Status(0), c.notice);
    EXPECT_EQ(view->GetShapes(), nullptr) << "the old frame's labels stayed";
    KGuiTest::SaveScreenshot(c.screen);
    KGuiTest::PumpEvents(600);
    EXPECT_EQ(view->GetShapes(), nullptr);
    ASSERT_NE(frame->GetCapture(), nullptr) << "live recognition ended";

    camera_.Control("");
    const std::vector<std::string> labels = LabelsOfANewFrame();
    ASSERT_EQ(labels.size(), 1u) << "the frames did not come back";
    EXPECT_TRUE(IsBoxLabel(labels[0], "box")) << labels[0];
    EXPECT_EQ(view->GetNotice(), "");
  }
  EXPECT_TRUE(texts.size() == 1u) << "a message came up: " << (texts.size() > 1 ? texts.back() : wxString());
  KGuiTest::SaveScreenshot("algodemo-live-again");
}

// After Remove the running recognition's models follow the database: a later check
// toggle names the model it shows, not the one removed.
TEST_F(LiveWindow, RemoveDuringLiveRecognitionTakesTheModelOutOfTheRunningRecognition) {
  Frm* frame = Open();
  StoreBox("box");
  StoreBox("box2");
  // OK for the camera dialog, Yes for the question.
  Tour::DialogAnswerer answer([](wxDialog* dialog) {
    dialog->EndModal(dialog->GetTitle() == "Camera Configuration" ? wxID_OK : wxID_YES);
  });
  frame->ProcessCommand(Frm::ID_LIVE_RECOGNITION);
  ASSERT_NE(frame->GetCapture(), nullptr);
  EXPECT_EQ(LabelsOfANewFrame().size(), 2u);

  frame->GetModelList()->SetSelection(0);
  frame->ProcessCommand(Frm::ID_REMOVE_FROM_DATABASE);
  ASSERT_EQ(frame->GetModelList()->GetCount(), 1u);
  EXPECT_EQ(frame->GetModelList()->GetString(0), "box2");
  std::vector<std::string> labels = LabelsOfANewFrame();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(IsBoxLabel(labels[0], "box2")) << labels[0];

  // Unchecking the one row left takes "box2" out: nothing is found any more.
  frame->GetModelList()->Check(0, false);
  wxCommandEvent toggled(wxEVT_CHECKLISTBOX, Frm::ID_MODEL_LIST);
  toggled.SetInt(0);
  toggled.SetEventObject(frame->GetModelList());
  frame->GetModelList()->GetEventHandler()->ProcessEvent(toggled);
  EXPECT_TRUE(LabelsOfANewFrame().empty());
}

TEST_F(LiveWindow, ACameraSourceForLearnRecordsThenWalksTheRecordingInLearnMode) {
  Frm* frame = Open();
  const std::string clip = DataFile("clip.avi");
  SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
    paths->Add(wxString::FromUTF8(clip.c_str()));
    return true;
  });
  Tour::DialogAnswerer confirm([](wxDialog* dialog) { dialog->EndModal(wxID_OK); });
  frame->GetSourceChoice()->SetSelection(3);
  frame->ProcessCommand(Frm::ID_LEARN);
  ASSERT_NE(frame->GetCapture(), nullptr);
  EXPECT_EQ(frame->GetTask(), nullptr);
  EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo");
  KGuiTest::PumpEvents(1500);
  PressSpace();
  ASSERT_TRUE(KGuiTest::PumpUntil([&]() { return frame->GetTask() != nullptr; }, 5000));
  EXPECT_EQ(frame->GetCapture(), nullptr);
  EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo - Learn");
  ASSERT_NE(frame->GetSource(), nullptr);
  const int count = frame->GetSource()->GetCount();
  EXPECT_GT(count, 3);
  EXPECT_EQ(Status(1), wxString::Format("(1 / %d) %s", count, wxString::FromUTF8(clip.c_str())));
}

// A camera whose pictures are not of the size of the format chosen for it (320 x 240 in
// a 640 x 480 format), from the first picture or after some: the user is told so in
// those words once the recording has ended, a file without a frame is not left behind,
// one with the frames before is whole and walked in Learn mode, and GTK has nothing to
// report on stderr.
TEST_F(LiveWindow, PicturesNotOfTheCamerasFormatEndTheRecordingWithAPlainMessage) {
  struct Case {
    const char* name;
    bool goodFramesFirst;
    const char* ending;
  } cases[] = {
      {"from the first picture", false, "Nothing was recorded, and no file was kept."},
      {"after some pictures", true, "The "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clip = DataFile(std::string("wrong-size-") + (c.goodFramesFirst ? "after" : "first") + ".avi");
    camera_.Configure("camera Desk\nformat 640 480 30\ncurrent 640 480 30\nframe " +
                      std::string(c.goodFramesFirst ? "640 480" : "320 240") +
                      "\nentry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n");
    camera_.Control("");
    KGuiTest::StderrCapture errors;
    Frm* frame = Open();
    SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
      paths->Add(wxString::FromUTF8(clip.c_str()));
      return true;
    });
    std::vector<wxString> texts;
    Tour::DialogAnswerer answer([&](wxDialog* dialog) {
      if (dialog->GetTitle() != "Camera Configuration") {
        texts.push_back(Tour::DialogText(dialog));
        KGuiTest::SaveScreenshot(std::string("algodemo-recording-wrong-size-") + (c.goodFramesFirst ? "after" : "first"));
      }
      dialog->EndModal(wxID_OK);
    });
    frame->GetSourceChoice()->SetSelection(3);
    frame->ProcessCommand(Frm::ID_LEARN);
    ASSERT_NE(frame->GetCapture(), nullptr);
    if (c.goodFramesFirst) {
      // Some frames of the format's size are recorded first.
      ASSERT_TRUE(KGuiTest::PumpUntil([&] { return frame->GetView()->GetBitmap() != nullptr; }, 10000));
      KGuiTest::PumpEvents(500);
      camera_.Control("frame 320 240\n");
    }
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !texts.empty() && !frame->GetCapture(); }, 10000));
    KGuiTest::PumpEvents(500);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].StartsWith("Could not write video frame: the camera delivers pictures of 320 x 240 "
                                    "pixels,\nnot of the 640 x 480 pixels of the video format chosen for it.\n" +
                                    wxString(c.ending)))
        << texts[0];
    if (c.goodFramesFirst) {
      const AlgoTest::ProbedVideo probed = AlgoTest::ProbeVideo(clip);
      EXPECT_GE(probed.frames, 1);
      EXPECT_TRUE(texts[0].EndsWith(wxString::Format(" %d frames recorded before it are kept in\n%s.", probed.frames,
                                                     wxString::FromUTF8(clip.c_str()))))
          << texts[0];
      EXPECT_EQ(probed.width, 640);
      ASSERT_NE(frame->GetSource(), nullptr);
      EXPECT_EQ(frame->GetSource()->GetCount(), probed.frames);
      EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo - Learn");
    } else {
      EXPECT_FALSE(wxFileExists(wxString::FromUTF8(clip.c_str()))) << "a file without a frame was left";
      EXPECT_EQ(frame->GetSource(), nullptr);
      EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo");
    }
    EXPECT_EQ(errors.LinesWith("-CRITICAL"), "");
    Discard();
  }
}

// Learns from the camera as a person does, over an earlier recording: the file dialog
// opens in its folder (that of the user's last choice), the name is typed, and GTK's
// question whether to replace the file is answered Replace. Gives the program's
// messages once the capture has ended.
std::vector<wxString> LiveWindow::RecordOver(const RecordingDrive& drive) {
  SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
    paths->Add(wxString::FromUTF8(drive.earlier.c_str()));
    return true;
  });
  wxArrayString chosen;
  EXPECT_TRUE(ChooseFiles(FileRequest(), &chosen));
  SetFileChooser(nullptr);

  Frm* frame = Open();
  std::vector<wxString> texts;
  // GTK asks whether to replace the file in a dialog of its own, in a modal loop of its
  // own: a timer, which runs in that loop, waits for the question on screen and clicks
  // its Replace button, the right one of the two along its bottom.
  wxTimer replace;
  bool replaced = false;
  replace.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const wxRect question = UntitledWindowOnScreen();
    if (question.IsEmpty()) return;
    replace.Stop();
    replaced = true;
    KGuiTest::SaveScreenshot(drive.screens + "-replace-question");
    Tour::ClickAtScreen(wxPoint(question.x + question.width * 3 / 4, question.GetBottom() - 12));
    if (drive.onReplaced) drive.onReplaced();
  });
  const std::string leaf = std::filesystem::path(drive.earlier).filename().string();
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    if (dialog->GetTitle() == "Camera Configuration") {
      Tour::ClickWindow(dialog->FindWindow(wxID_OK));
    } else if (dynamic_cast<wxFileDialog*>(dialog)) {
      // No window manager gives the dialog the keyboard: xdotool does, as a click on
      // its title would. The name of the earlier recording, typed, and Enter.
      const std::string type =
          "xdotool search --name '^Save captured video$' windowfocus --sync type --delay 30 '" + leaf + "'";
      EXPECT_EQ(std::system(type.c_str()), 0);
      KGuiTest::PumpEvents(300);
      KGuiTest::SaveScreenshot(drive.screens + "-file-named");
      replace.Start(200);
      EXPECT_EQ(std::system("xdotool key Return"), 0);
    } else {
      if (drive.onMessage) drive.onMessage();
      texts.push_back(Tour::DialogText(dialog));
      KGuiTest::SaveScreenshot(drive.screens + "-message");
      Tour::ClickWindow(dialog->FindWindow(wxID_OK));
    }
  });
  frame->GetSourceChoice()->SetSelection(3);
  frame->ProcessCommand(Frm::ID_LEARN);
  if (drive.whileRecording && frame->GetCapture()) drive.whileRecording();
  EXPECT_TRUE(KGuiTest::PumpUntil([&] { return !texts.empty() && !frame->GetCapture(); }, 60000));
  KGuiTest::PumpEvents(300);
  EXPECT_TRUE(replaced) << "the file dialog did not ask whether to replace the file";
  return texts;
}

// A click at the window's centre by xdotool, a program of its own: this thread may act
// as another user, who could not read the X server's authority file that a click of
// the test's own needs.
void ClickFromOutside(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  const std::string click = "xdotool mousemove --sync " + std::to_string(rect.x + rect.width / 2) + " " +
                            std::to_string(rect.y + rect.height / 2) + " click 1";
  EXPECT_EQ(std::system(click.c_str()), 0);
}

// The user records over an earlier recording: the file dialog's question whether to
// replace it is answered Replace, but the camera's first picture is not of its format,
// so nothing is recorded. The earlier recording stays as it was, byte for byte, as the
// message says.
TEST_F(LiveWindow, AReplacedRecordingStaysWhenNothingIsRecorded) {
  const std::string folder = DataFile("recordings");
  std::filesystem::create_directories(folder);
  const std::string old = folder + "/rec.avi";
  AlgoTest::MakeEarlierVideo(old, 135);
  const uint32_t checksum = Checksum(old);
  camera_.Configure("camera Desk\nformat 640 480 30\ncurrent 640 480 30\nframe 320 240\n"
                    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n");
  camera_.Control("");
  RecordingDrive drive;
  drive.earlier = old;
  drive.screens = "algodemo-recording";
  const std::vector<wxString> texts = RecordOver(drive);
  Frm* frame = frame_;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].EndsWith("\nNothing was recorded, and no file was kept.")) << texts[0];
  EXPECT_EQ(Checksum(old), checksum) << "the earlier recording changed";
  EXPECT_EQ(AlgoTest::ProbeVideo(old).frames, 135);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"rec.avi"}) << "something was left beside it";
  EXPECT_EQ(frame->GetSource(), nullptr);
}

// The user records over an earlier recording of 87 KB, answers Replace, and the new file
// cannot take its place: another user's file (mode 666) in a sticky folder, with
// everything from the file dialog on done as an unprivileged user; a full disk (a 200 KB
// file system), where the frames fill it during the recording or at its finish; the
// file bound read-only over itself. The camera may also give no picture at all. Once
// the capture has ended a message names the cause and the file; nothing is shown as
// the recording (the name holds the earlier one), which keeps its bytes and its folder.
TEST_F(LiveWindow, ARecordingThatCannotReplaceTheFileSaysWhyAndIsNotShown) {
  using AlgoTest::EarlierPlace;
  struct Case {
    const char* name;
    EarlierPlace place;
    bool picture;  // else the camera gives none
    bool scene;    // else the driver's pattern, a few hundred bytes a frame
    int framesBeforeFinish;
    int freePages;        // of the full disk, beside the earlier recording
    const char* message;  // a pattern of its lines before the file's name
  } cases[] = {
      {"sticky", EarlierPlace::kStickyFolder, true, true, 50, 0,
       "Could not finish the video file: Permission to replace the video file was denied\n"
       "The [0-9]+ frames recorded could not be kept in\n"},
      // 200 KB with the earlier recording's 87 KB, filled by a frame or at the finish by
      // the frames that FFmpeg still buffered.
      {"full-disk", EarlierPlace::kFullDisk, true, true, 50, 28,
       "Could not (finish the video file|write video frame): No space is left for the video file\n"
       "The [0-9]+ frames recorded could not be kept in\n"},
      // One page free, and frames that stay in FFmpeg's buffer until the finish fills it.
      {"full-disk-at-finish", EarlierPlace::kFullDisk, true, false, 1, 1,
       "Could not finish the video file: No space is left for the video file\n"
       "The [0-9]+ frames recorded could not be kept in\n"},
      {"read-only-binding", EarlierPlace::kBoundReadOnly, true, true, 50, 0,
       "Could not finish the video file: The video file is a mount point, which cannot be replaced\n"
       "The [0-9]+ frames recorded could not be kept in\n"},
      {"no-picture", EarlierPlace::kPlainFolder, false, true, 0, 0,
       "No picture came from the camera.\nNothing was recorded, and no file was kept."},
  };
  // The scene where a capture thread started by the unprivileged user reads it too.
  KTest::PublicFolder media(0755);
  ASSERT_FALSE(media.Path().empty());
  std::filesystem::copy_file(video_, media.Path() + "/scene.avi");
  video_ = media.Path() + "/scene.avi";
  const std::string earlier = DataFile("earlier.avi");
  AlgoTest::MakeEarlierVideo(earlier, 75);
  std::ifstream in(earlier, std::ios::binary);
  const std::string earlierBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgoTest::EarlierRecording old(c.place, DataFile(std::string("rec-") + c.name), earlierBytes, c.freePages);
    if (!old.Unavailable().empty()) GTEST_SKIP() << old.Unavailable();
    if (!c.scene)
      camera_.Configure("camera Desk\nformat 512 384 10\ncurrent 512 384 10\nframe 512 384\nentry StartCapturing 0\n"
                        "entry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n");
    else
      ConfigureCamera("");
    camera_.Control(c.picture ? "" : "noframe\n");

    std::unique_ptr<KTest::FileAccessAs> user;
    int framesShown = 0;
    RecordingDrive drive;
    drive.earlier = old.Path();
    drive.screens = std::string("algodemo-unkept-") + c.name;
    if (c.place == EarlierPlace::kStickyFolder)
      drive.onReplaced = [&] { user = std::make_unique<KTest::FileAccessAs>(KTest::kActingUid); };
    drive.onMessage = [&] { user.reset(); };
    drive.whileRecording = [&] {
      // The user watches the pictures come, or the notice that none comes, and presses
      // Finish Capture, unless the recording ended by itself before.
      frame_->Bind(wxEVT_FRAME_CAPTURED, [&](wxCommandEvent& event) {
        framesShown += event.GetId() == kFrameReady;
        event.Skip();
      });
      KGuiTest::PumpUntil(
          [&] {
            return !frame_->GetCapture() ||
                   (c.picture ? framesShown >= c.framesBeforeFinish : !frame_->GetView()->GetNotice().empty());
          },
          30000);
      if (!frame_->GetCapture()) return;
      KGuiTest::SaveScreenshot(drive.screens + "-recording");
      ClickFromOutside(frame_->FindWindow(Frm::ID_FINISH_CAPTURE));
    };
    const std::vector<wxString> texts = RecordOver(drive);
    Frm* frame = frame_;
    user.reset();
    ASSERT_EQ(texts.size(), 1u);
    const std::string text = texts[0].ToStdString();
    if (c.picture) {
      EXPECT_TRUE(std::regex_match(text, std::regex(std::string(c.message) + "[^\n]*"))) << text;
      EXPECT_TRUE(texts[0].EndsWith("\n" + wxString::FromUTF8(old.Path().c_str()) + ".")) << text;
    } else {
      EXPECT_EQ(text, c.message);
    }
    EXPECT_EQ(frame->GetSource(), nullptr) << "the earlier recording is shown as the new one: " << Status(1);
    EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo");
    EXPECT_TRUE(old.Bytes() == earlierBytes) << "the earlier recording changed";
    EXPECT_EQ(AlgoTest::ProbeVideo(old.Path()).frames, 75);
    EXPECT_EQ(old.Names(), std::vector<std::string>{"rec.avi"}) << "something was left beside it";
    Discard();
  }
}

// A database failure (a trigger refuses the delete) is reported in a message box; the
// record and the program stay.
TEST_F(LiveWindow, ADatabaseFailureInRemoveIsReportedAndTheModelStays) {
  Frm* frame = Open();
  StoreBox("box");
  AlgoTest::Sqlite(DataFile("Orbiscan.db"),
                   "CREATE TRIGGER keep BEFORE DELETE ON Templates BEGIN SELECT RAISE(FAIL, 'kept'); END;");
  std::vector<wxString> texts;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    texts.push_back(Tour::DialogText(dialog));
    dialog->EndModal(wxID_YES);
  });
  frame->GetModelList()->SetSelection(0);
  frame->ProcessCommand(Frm::ID_REMOVE_FROM_DATABASE);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Do you want to remove selected model from the database?");
  EXPECT_TRUE(texts[1].StartsWith("Database error:")) << texts[1];
  EXPECT_EQ(frame->GetDatabase().Records.size(), 1u);
  EXPECT_EQ(frame->GetModelList()->GetCount(), 1u);
}

}  // namespace

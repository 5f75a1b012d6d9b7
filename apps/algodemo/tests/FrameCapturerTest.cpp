// The capture task with the test camera, driven as the main frame drives it: starting
// through the dialogs, recording into an AVI file that is then offered as a video,
// live frames through an inner task, and ending at any point with the drivers unloaded.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>

#include "CameraConfigurationDialog.h"
#include "CaptureFixture.h"
#include "Choosers.h"
#include "EarlierRecording.h"
#include "EngineFixture.h"
#include "FrameCapturer.h"
#include "GuiTest.h"
#include "OBRec.h"
#include "ShapeList.h"
#include "VideoLoader.h"
#include "VideoProbe.h"

using AlgoTest::CaptureCamera;
using Kestrel::DeviceManager::wxCameraMan;
using Kestrel::Images::wxKImage;
using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

namespace {

// Plays the main frame's part: shows nothing, but hands each frame to the capture while
// it captures (`hold` keeps frames unconsumed), closes the recording when capturing
// has finished and keeps the recorded video; drops the capture when it fails.
class CaptureHost : public wxFrame {
 public:
  CaptureHost() : wxFrame(nullptr, wxID_ANY, "capture host") {
    Bind(wxEVT_FRAME_CAPTURED, &CaptureHost::OnCaptured, this);
  }
  std::unique_ptr<FrameCapturer> capture;
  std::unique_ptr<VideoLoader> recorded;
  bool hold = false;
  int finishAfter = -1;  // frames processed before the user finishes
  std::vector<int> ids;
  std::vector<ShapeList*> shapes;
  int processed = 0;

  int Count(int id) const {
    int n = 0;
    for (int i : ids) n += i == id;
    return n;
  }

 private:
  void OnCaptured(wxCommandEvent& event) {
    ids.push_back(event.GetId());
    std::unique_ptr<wxKImage> frame = TakeCapturedFrame(event);
    if (event.GetId() == kFrameReady) {
      if (!capture || !capture->IsCapturing() || hold) return;  // ignored, and released
      ShapeList* list = nullptr;
      capture->ProcessFrame(frame.get(), &list);
      shapes.push_back(list);
      if (++processed == finishAfter) {
        wxKeyEvent enter(wxEVT_KEY_DOWN);
        enter.m_keyCode = WXK_RETURN;
        capture->OnKey(enter);
      }
    } else if (event.GetId() == kFrameCaptureFinished && capture) {
      capture->CloseRecording();
      recorded.reset(capture->CreateRecordedVideoLoader());
    } else if (event.GetId() == kFrameCaptureFailed) {
      capture.reset();
    }
  }
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A task that records what it was handed and gives shapes of its own.
class InnerTask : public Task {
 public:
  explicit InnerTask(std::vector<int>* frames) : frames_(frames) {}
  void SetImage(int index, wxKImage* image) override {
    EXPECT_EQ(index, 0);
    frames_->push_back(static_cast<const uint8_t*>(image->GetPixels())[2]);
  }
  int GetImageCount() override { return 1; }
  ShapeList* GetShapes() override { return &shapes_; }

 private:
  std::vector<int>* frames_;
  ShapeList shapes_;
};

class Capture : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    host_ = new CaptureHost;
  }
  void TearDown() override {
    host_->capture.reset();
    PumpEvents(20);
    host_->Destroy();
    PumpEvents(20);
    SetFileChooser(nullptr);
    AlgoTest::EngineTest::TearDown();
  }
  // The file dialog of a recording answers `name` in the test's folder.
  void SaveAs(const std::string& name) {
    std::string path = camera_.Root() + "/" + name;
    SetFileChooser([this, path](const FileRequest& request, wxArrayString* paths) {
      saveRequest_ = request;
      paths->Add(path);
      return true;
    });
  }
  bool DriversUnloaded() const {
    return wxCameraMan::GetCameras() == nullptr && camera_.Count("Uninitialize") == camera_.Count("Initialize");
  }

  AlgoTest::TestCameraFiles camera_;
  AlgoTest::CaptureDialogAnswers answers_;
  CaptureHost* host_ = nullptr;
  FileRequest saveRequest_;
};

TEST_F(Capture, WithoutCamerasSaysSoAndUnloadsTheDriversAgain) {
  camera_.Configure("");
  FrameCapturer capture(host_, nullptr);
  EXPECT_FALSE(capture.Start());
  EXPECT_EQ(answers_.messages, std::vector<wxString>{"No cameras found."});
  EXPECT_EQ(camera_.Count("Initialize"), 1) << "the drivers were loaded for the capture";
  EXPECT_TRUE(DriversUnloaded());
}

// A folder on a read-only file system (a tmpfs mounted so, where the machine lets the
// test mount one): the recording does not start, and the user is told why and which
// file could not be written.
TEST_F(Capture, AReadOnlyFolderNamesTheFileAndWhyItCannotBeWritten) {
  const std::string folder = camera_.Root() + "/read-only";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0)
    GTEST_SKIP() << "no read-only tmpfs can be mounted here: " << strerror(errno);
  camera_.Configure(CaptureCamera("Cam"));
  const std::string path = folder + "/rec.avi";
  SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
    paths->Add(path);
    return true;
  });
  {
    FrameCapturer capture(host_, nullptr);
    EXPECT_FALSE(capture.Start());
  }
  umount2(folder.c_str(), MNT_DETACH);
  EXPECT_EQ(answers_.messages,
            std::vector<wxString>{"Could not start capturing from camera: The folder of the video file is on a "
                                  "read-only file system:\n" + path});
  EXPECT_EQ(camera_.Count("StartCapturing"), 0);
  EXPECT_TRUE(DriversUnloaded());
}

TEST_F(Capture, ACancelledDialogGivesUpWithoutAMessage) {
  struct Case {
    const char* name;
    int cameraDialog;
    bool fileChosen;
    std::string cameras;
  } cases[] = {
      {"camera dialog", wxID_CANCEL, true, CaptureCamera("Cam")},
      {"file dialog", wxID_OK, false, CaptureCamera("Cam")},
      {"camera without formats", wxID_OK, true, "camera Bare\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.Configure(c.cameras);
    answers_.answer = [&](wxDialog*) { return c.cameraDialog; };
    SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
      paths->Add(camera_.Root() + "/never.avi");
      return c.fileChosen;
    });
    FrameCapturer capture(host_, nullptr);
    EXPECT_FALSE(capture.Start());
    EXPECT_TRUE(answers_.messages.empty());
    EXPECT_TRUE(DriversUnloaded());
    EXPECT_EQ(camera_.Count("StartCapturing"), 0);
  }
}

// Frames go into the AVI file until the user presses Enter; the file is then offered
// as a video. A camera that does not know its rate (-1) records too: its listed format
// is applied unchanged, and the writer has its own rate.
TEST_F(Capture, RecordsFramesIntoAnAviFileThatBecomesTheVideoSource) {
  struct Case {
    const char* name;
    std::string cameras;
    int frames;
  } cases[] = {
      {"listed rate", CaptureCamera("Cam"), 20},
      {"unknown rate", "camera Ip\nformat 320 240 -1\nframe 320 240\nentry StartCapturing 0\n"
                       "entry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.Configure(c.cameras);
    SaveAs(std::string("clip-") + (c.frames == 20 ? "a" : "b"));  // without an extension
    host_->capture = std::make_unique<FrameCapturer>(host_, nullptr);
    host_->processed = 0;
    host_->finishAfter = c.frames;
    host_->recorded.reset();
    ASSERT_TRUE(host_->capture->Start());
    EXPECT_TRUE(answers_.messages.empty());
    EXPECT_EQ(saveRequest_.message, "Save captured video");
    EXPECT_EQ(saveRequest_.wildcard, "AVI Files|*.avi");
    EXPECT_EQ(saveRequest_.style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    ASSERT_TRUE(PumpUntil([&] { return host_->recorded != nullptr; }, 10000));

    wxString file = host_->capture->GetFileName();
    EXPECT_TRUE(file.EndsWith(".avi")) << file;
    EXPECT_EQ(host_->processed, c.frames);
    AlgoTest::ProbedVideo probed = AlgoTest::ProbeVideo(file.ToStdString());
    EXPECT_EQ(probed.frames, c.frames);
    EXPECT_EQ(probed.width, 320);
    EXPECT_EQ(probed.height, 240);
    EXPECT_EQ(host_->recorded->GetCount(), c.frames);
    EXPECT_EQ(host_->recorded->GetName(0), file);
    EXPECT_TRUE(host_->shapes.empty() || host_->shapes.back() == nullptr) << "recording gives no shapes";
    host_->capture.reset();
    EXPECT_TRUE(DriversUnloaded());
  }
}

// A recording of about three seconds from a 10 fps camera holds about thirty frames,
// as ffprobe counts them: the camera's rate, not as many as the window takes. A starved
// machine records fewer, never more than the time allows.
TEST_F(Capture, ARecordingHoldsTheCamerasRateOfFramesForItsLength) {
  camera_.Configure("camera Cam\nformat 320 240 10\ncurrent 320 240 10\nframe 320 240\n"
                    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n");
  SaveAs("paced.avi");
  host_->capture = std::make_unique<FrameCapturer>(host_, nullptr);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(host_->capture->Start());
  PumpEvents(3000);
  host_->capture->FinishCapture();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(PumpUntil([&] { return host_->recorded != nullptr; }, 10000));
  const AlgoTest::ProbedVideo probed = AlgoTest::ProbeVideo(host_->capture->GetFileName().ToStdString());
  EXPECT_EQ(probed.frames, host_->processed);
  // Frames are due at 0, 0.1, 0.2 ... s after the camera started, which was after `started`.
  EXPECT_LE(probed.frames, 1 + static_cast<int>(seconds * 10)) << "in " << seconds << " s";
  EXPECT_GE(probed.frames, 10) << "in " << seconds << " s";
}

TEST_F(Capture, AFrameOfTheWrongSizeStopsTheRecordingAndKeepsWhatWasWritten) {
  camera_.Configure(CaptureCamera("Cam"));
  SaveAs("part.avi");
  host_->capture = std::make_unique<FrameCapturer>(host_, nullptr);
  ASSERT_TRUE(host_->capture->Start());
  ASSERT_TRUE(PumpUntil([&] { return host_->processed >= 5; }, 5000));
  camera_.Control("frame 640 480\n");
  ASSERT_TRUE(PumpUntil([&] { return host_->recorded != nullptr; }, 5000)) << "capturing stops and finishes";
  EXPECT_TRUE(answers_.messages.empty()) << "the frame tells the user, once the capture has finished";
  int written = host_->recorded->GetCount();
  EXPECT_EQ(host_->capture->GetFailureMessage(),
            wxString::Format("Could not write video frame: the camera delivers pictures of 640 x 480 pixels,\nnot "
                             "of the 320 x 240 pixels of the video format chosen for it.\nThe %d frames recorded "
                             "before it are kept in\n%s.",
                             written, host_->capture->GetFileName()));
  EXPECT_GE(written, 5);
  EXPECT_EQ(written, host_->processed - 1) << "every frame but the refused one";
  EXPECT_EQ(host_->Count(kFrameCaptureFinished), 1);
}

// Recording over an earlier recording (the file dialog's Replace answered) where the
// new file cannot take its place: another user's file (mode 666) in a sticky folder,
// with the recording and its finish as an unprivileged user; a disk that is full at
// the finish or while frames are written; the file bound read-only over itself; and a
// camera that gives no picture. The user is told why and which file, nothing is
// offered as the recording, and the earlier one keeps its bytes and its folder as it was.
TEST_F(Capture, ARecordingThatIsNotKeptSaysWhyAndIsNotOffered) {
  using AlgoTest::EarlierPlace;
  struct Case {
    const char* name;
    EarlierPlace place;
    bool picture;         // else the camera gives none
    int finishAfter;      // frames; -1: until the recording stops itself, or at once without pictures
    bool noise;           // else the driver's pattern, a few hundred bytes a frame
    const char* message;  // its start when frames were recorded
  } cases[] = {
      {"another user's file in a sticky folder", EarlierPlace::kStickyFolder, true, 5, true,
       "Could not finish the video file: Permission to replace the video file was denied"},
      {"a disk full at the finish", EarlierPlace::kFullDisk, true, 3, false,
       "Could not finish the video file: No space is left for the video file"},
      {"a disk full while recording", EarlierPlace::kFullDisk, true, -1, true,
       "Could not write video frame: No space is left for the video file"},
      {"the file bound read-only over itself", EarlierPlace::kBoundReadOnly, true, 5, true,
       "Could not finish the video file: The video file is a mount point, which cannot be replaced"},
      {"a camera that gives no picture", EarlierPlace::kPlainFolder, false, -1, true,
       "No picture came from the camera.\nNothing was recorded, and no file was kept."},
  };
  // A video that the view would open, were it offered.
  const std::string earlier = KTest::TempDir() + "/earlier.avi";
  AlgoTest::MakeEarlierVideo(earlier, 20);
  const std::string oldBytes = Contents(earlier);
  // Noise, on which the encoder spends its whole rate: a few frames fill FFmpeg's write
  // buffer, which the pattern's frames fill only after minutes. In a folder that the
  // unprivileged user reads too: the capture thread, started by that user, opens it.
  KTest::PublicFolder media(0755);
  ASSERT_FALSE(media.Path().empty());
  const std::string noise = media.Path() + "/noise.avi";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i 'nullsrc=s=320x240:r=15,geq=random(1)*255:"
                         "random(2)*255:random(3)*255' -frames:v 10 -c:v mjpeg -q:v 2 '" + noise + "'").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On the full disk one page stays free: less than the header of a new video.
    AlgoTest::EarlierRecording old(c.place, KTest::TempDir() + "/recordings", oldBytes, 1);
    if (!old.Unavailable().empty()) GTEST_SKIP() << old.Unavailable();
    std::unique_ptr<KTest::FileAccessAs> user;
    SetFileChooser([&](const FileRequest&, wxArrayString* paths) {
      // From the file dialog on: the camera's drivers were loaded by root's test.
      if (c.place == EarlierPlace::kStickyFolder) user = std::make_unique<KTest::FileAccessAs>(KTest::kActingUid);
      paths->Add(old.Path());
      return true;
    });
    camera_.Configure(CaptureCamera("Cam", c.noise ? "video " + noise + "\n" : ""));
    camera_.Control(c.picture ? "" : "noframe\n");
    host_->capture = std::make_unique<FrameCapturer>(host_, nullptr);
    host_->ids.clear();
    host_->processed = 0;
    host_->finishAfter = c.finishAfter;
    host_->recorded.reset();
    const int startedBefore = camera_.Count("StartCapturing");
    ASSERT_TRUE(host_->capture->Start());
    if (c.place == EarlierPlace::kStickyFolder) {
      ASSERT_TRUE(user && user->Active()) << "the test does not run as root";
    }
    if (!c.picture) {
      ASSERT_TRUE(PumpUntil([&] { return camera_.Count("StartCapturing") > startedBefore; }, 5000));
      host_->capture->FinishCapture();
    }
    ASSERT_TRUE(PumpUntil([&] { return host_->Count(kFrameCaptureFinished) == 1; }, 20000)) << host_->processed;
    user.reset();
    wxString message = c.message;
    if (c.picture) {
      const int written = host_->processed - (c.finishAfter < 0 ? 1 : 0);  // the refused frame is not
      EXPECT_GE(written, 1);
      message += wxString::Format("\nThe %d frames recorded could not be kept in\n%s.", written, old.Path());
    }
    EXPECT_EQ(host_->capture->GetFailureMessage().ToStdString(), message.ToStdString());
    EXPECT_EQ(host_->recorded, nullptr) << "the earlier recording was offered as the new one";
    host_->capture.reset();
    EXPECT_TRUE(old.Bytes() == oldBytes) << "the earlier recording changed";
    EXPECT_EQ(old.Names(), std::vector<std::string>{"rec.avi"}) << "something was left beside it";
  }
}

TEST_F(Capture, LiveFramesGoThroughTheInnerTaskWhoseShapesComeBack) {
  camera_.Configure(CaptureCamera("Cam"));
  std::vector<int> handed;
  auto* inner = new InnerTask(&handed);
  host_->capture = std::make_unique<FrameCapturer>(host_, inner);
  host_->finishAfter = 4;
  ASSERT_TRUE(host_->capture->Start());
  ASSERT_TRUE(PumpUntil([&] { return host_->Count(kFrameCaptureFinished) == 1; }, 5000));
  EXPECT_EQ(handed, (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(host_->shapes.size(), 4u);
  for (ShapeList* list : host_->shapes) EXPECT_EQ(list, inner->GetShapes());
  OBImageSize size = {};
  ASSERT_EQ(OBRecGetTrackingImageSize(g_engine->GetHandle(), &size), K_OK);
  EXPECT_EQ(size.Width, 320);
  EXPECT_EQ(size.Height, 240);
  host_->capture->CloseRecording();
  EXPECT_EQ(host_->recorded, nullptr) << "live recognition records nothing";
  EXPECT_EQ(host_->capture->GetFileName(), "");
}

// Destroyed while its thread waits for a frame that is still queued: the thread ends
// within one wait step, nothing more is posted, the queued frame is released by the
// frame that ignores it, and the drivers are unloaded.
TEST_F(Capture, DestroyedDuringAWaitItEndsAtOnceAndPostsNothingMore) {
  camera_.Configure(CaptureCamera("Cam"));
  std::vector<int> handed;
  host_->capture = std::make_unique<FrameCapturer>(host_, new InnerTask(&handed));
  ASSERT_TRUE(host_->capture->Start());
  wxStopWatch started;
  while (camera_.Count("StartCapturing") == 0 && started.Time() < 3000) wxMilliSleep(5);
  wxMilliSleep(150);  // the first frame is posted, unseen, and the thread waits
  wxStopWatch watch;
  host_->capture.reset();
  EXPECT_LE(watch.Time(), FrameCapturerThread::kWaitStepMilliseconds + 100);
  EXPECT_EQ(camera_.Count("StopCapturing"), 1);
  EXPECT_TRUE(DriversUnloaded());
  PumpEvents(300);
  EXPECT_EQ(host_->Count(kFrameReady), 1);
  EXPECT_EQ(host_->Count(kFrameCaptureFinished), 0);
  EXPECT_TRUE(handed.empty());
}

}  // namespace

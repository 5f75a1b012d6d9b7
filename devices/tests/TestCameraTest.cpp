// The test camera that the programs' tests capture from: frames of a video file, the
// generated scene whose phase a control file switches, and failures, empty fetches and
// wrong sizes on request while the capture runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "DriverSandbox.h"
#include "KImage.h"
#include "KVideoReader.h"
#include "TestData.h"

using namespace DevicesTest;

namespace {

struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Frame Read(HKObject hImage) {
  Frame f;
  EXPECT_EQ(KImageGetWidth(hImage, &f.width), K_OK);
  EXPECT_EQ(KImageGetHeight(hImage, &f.height), K_OK);
  f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
  void* planes[1] = {f.rgb.data()};
  EXPECT_EQ(KImageCopyToData(hImage, kpfRgb, f.width * 3, planes), K_OK);
  KObjectFree(hImage);
  return f;
}

bool IsSkin(const uint8_t* p) { return p[0] == 224 && p[1] == 172 && p[2] == 140; }

size_t CountSkin(const Frame& f) {
  size_t n = 0;
  for (size_t i = 0; i < f.rgb.size(); i += 3) n += IsSkin(&f.rgb[i]);
  return n;
}

// Grey pixels (R = G = B) come only from box.png: neither the background nor the skin has any.
size_t CountGrey(const Frame& f) {
  size_t n = 0;
  for (size_t i = 0; i < f.rgb.size(); i += 3) n += f.rgb[i] == f.rgb[i + 1] && f.rgb[i + 1] == f.rgb[i + 2];
  return n;
}

class TestCamera : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseManager(); }

  HKObject Start(const std::string& plan) {
    control_ = sandbox_.Root() + "/control";
    sandbox_.Configure("control " + control_ + "\ncamera Cam\nentry StartCapturing 0\nentry StopCapturing 0\n"
                       "entry GetFrame 0\nframe 64 48\n" + plan);
    sandbox_.Install("VcdCam.so", Build::Camera);
    EXPECT_EQ(CameraManInitialize(), K_OK);
    HKObject hCamera = nullptr;
    EXPECT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
    return hCamera;
  }
  void Control(const std::string& lines) { std::ofstream(control_) << lines; }
  static Frame Next(HKObject hCamera) {
    HKObject hImage = nullptr;
    EXPECT_EQ(CameraGetFrame(hCamera, &hImage), K_OK);
    if (!hImage) return Frame();
    return Read(hImage);
  }

  DriverSandbox sandbox_;
  std::string control_;
};

TEST_F(TestCamera, PlaysTheVideoNamedByItsParameterFrameByFrameAndAgainAfterItsEnd) {
  KTEST_REQUIRE_DATA(video, "tree.avi");
  HKObject hCamera = Start("video /nonexistent.avi\n");
  std::wstring wide(video.begin(), video.end());
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_VIDEO_FILE_NAME, wide.c_str()), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK) << "the parameter wins over the plan's video";

  HKObject hReader = nullptr;
  ASSERT_EQ(KVideoReaderCreateFromFileA(video.c_str(), &hReader), K_OK);
  int32_t count = 0;
  ASSERT_EQ(KVideoReaderGetFrameCount(hReader, &count), K_OK);
  auto readerFrame = [&](int32_t index) {
    HKImage hFrame = nullptr;
    EXPECT_EQ(KVideoReaderGetFrame(hReader, index, &hFrame), K_OK);
    return Read(hFrame);
  };
  for (int32_t i = 0; i < 3; i++) {
    Frame f = Next(hCamera);
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 240u);
    EXPECT_EQ(f.rgb, readerFrame(i).rgb) << "frame " << i;
  }
  for (int32_t i = 3; i < count; i++) Next(hCamera);
  EXPECT_EQ(Next(hCamera).rgb, readerFrame(0).rgb) << "after the last frame the video starts again";
  KObjectFree(hReader);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
}

TEST_F(TestCamera, AVideoThatDoesNotOpenFailsTheStart) {
  HKObject hCamera = Start("video " + sandbox_.Root() + "/missing.avi\n");
  EXPECT_LT(CameraStartCapturing(hCamera), 0);
}

TEST_F(TestCamera, TheControlFileSwitchesTheScenesPhaseWhileCapturing) {
  KTEST_REQUIRE_DATA(box, "box.png");
  HKObject hCamera = Start("frame 320 240\nscene background\nholding " + box + "\n");
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  Frame background = Next(hCamera);
  EXPECT_EQ(background.width, 320u);
  EXPECT_EQ(Next(hCamera).rgb, background.rgb) << "the background is static";
  EXPECT_EQ(CountSkin(background), 0u);
  EXPECT_EQ(CountGrey(background), 0u);

  Control("phase hand\n");
  Frame hand1 = Next(hCamera), hand2 = Next(hCamera);
  EXPECT_GT(CountSkin(hand1), 320u * 240 / 10) << "a blob of a good size";
  EXPECT_NE(hand1.rgb, hand2.rgb) << "the blob moves";
  EXPECT_EQ(CountGrey(hand1), 0u);
  size_t unchanged = 0;  // outside the blob the background stays as it was
  for (size_t i = 0; i < hand1.rgb.size(); i += 3)
    if (!IsSkin(&hand1.rgb[i])) unchanged += std::memcmp(&hand1.rgb[i], &background.rgb[i], 3) == 0;
  EXPECT_EQ(unchanged, hand1.rgb.size() / 3 - CountSkin(hand1));

  Control("phase object\n");
  Frame object = Next(hCamera);
  EXPECT_GT(CountGrey(object), 2000u) << "the box is held";
  EXPECT_GT(CountSkin(object), 2000u) << "with the hand around it";

  Control("");  // back to the plan's phase
  EXPECT_EQ(Next(hCamera).rgb, background.rgb);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
}

TEST_F(TestCamera, TheControlFileFailsEmptiesAndResizesFetchesOnRequest) {
  HKObject hCamera = Start("");
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  EXPECT_EQ(Next(hCamera).width, 64u);

  Control("frame 80 40\n");
  Frame wrong = Next(hCamera);
  EXPECT_EQ(wrong.width, 80u);
  EXPECT_EQ(wrong.height, 40u);
  EXPECT_EQ(wrong.At(79, 39)[0], 79) << "the pattern at the new size";

  Control("noframe\n");
  HKObject hImage = reinterpret_cast<HKObject>(1);
  EXPECT_EQ(CameraGetFrame(hCamera, &hImage), K_OK);
  EXPECT_EQ(hImage, nullptr);

  Control("fail -90\n");
  hImage = nullptr;
  EXPECT_EQ(CameraGetFrame(hCamera, &hImage), K_E_EXTERNAL);
  EXPECT_EQ(hImage, nullptr);

  Control("");
  Frame again = Next(hCamera);
  EXPECT_EQ(again.width, 64u);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
}

// Frames come at the current format's rate, counted from the capture's start: a fetch
// waits for the next frame due. A consumer back from a pause gets the newest frame at
// once and the next at its own time, not the frames it missed in a burst. A late
// (starved) consumer only ever gets fewer frames than the time allows.
TEST_F(TestCamera, DeliversFramesAtTheFormatsRateAndTheNewestAfterAPause) {
  using Clock = std::chrono::steady_clock;
  const double rate = 20;
  HKObject hCamera = Start("current 64 48 20\n");
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  auto framesDueSince = [&](Clock::time_point from) {
    // Frames due at 0, 1 / rate, ... seconds from `from`, up to now.
    return 1 + static_cast<int>(std::chrono::duration<double>(Clock::now() - from).count() * rate);
  };
  int fetched = 0;
  while (Clock::now() - started < std::chrono::seconds(1)) {
    EXPECT_EQ(Next(hCamera).width, 64u);
    fetched++;
  }
  EXPECT_LE(fetched, framesDueSince(started));
  EXPECT_GE(fetched, 5) << "frames come at the rate, not a few now and then";

  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Clock::time_point back = Clock::now();
  int afterPause = 0;
  while (Clock::now() - back < std::chrono::milliseconds(100)) {
    Next(hCamera);
    afterPause++;
  }
  // The newest frame at once, then those due within the 100 ms (at most three in all);
  // the ten frames missed during the pause would come in a burst on top.
  EXPECT_LE(afterPause, framesDueSince(back) + 1);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
}

}  // namespace

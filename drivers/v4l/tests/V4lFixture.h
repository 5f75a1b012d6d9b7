// A probing fixture over fake devices: the host's camera creation, the device list the
// driver fills, and the release of every camera afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraMan.h"
#include "DriverFrames.h"
#include "DriverSupport.h"
#include "FakeV4lDevice.h"
#include "KError.h"
#include "KImage.h"
#include "KObject.h"
#include "V4lDriver.h"

namespace V4lTest {

// Gives each test a set of fake devices, an empty device list and an initialised camera manager. A
// test adds devices, calls Probe() to fill the list and works on the cameras found there.
// Afterwards every camera is stopped if still open and then released, before the list and the
// manager go; the fakes are a member and so outlive all of these calls.
class V4lFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KListInitialize(&devices_), 0);
    ASSERT_EQ(CameraManInitialize(), 0);
  }
  void TearDown() override {
    for (Camera* camera : Cameras()) {
      // Only a camera with an open descriptor is stopped, so a test may end while capturing or
      // after a failed start.
      if (V4lData(camera)->Fd >= 0) V4lCameraStopCapturing(camera);
      DriverReleaseCamera(camera);
    }
    KListFinalize(&devices_);
    CameraManUninitialize();
  }

  int Probe() { return V4lProbeDevices(&devices_, CameraManCreateCamera); }

  std::vector<Camera*> Cameras() const {
    std::vector<Camera*> cameras;
    for (int32_t i = 0; i < devices_.Count; i++) cameras.push_back(static_cast<Camera*>(devices_.Items[i]));
    return cameras;
  }
  Camera* OnlyCamera() {
    EXPECT_EQ(devices_.Count, 1);
    // Null after a recorded failure, so callers check the result before using it.
    return devices_.Count == 1 ? static_cast<Camera*>(devices_.Items[0]) : nullptr;
  }
  static V4lCameraData* V4lData(Camera* camera) { return static_cast<V4lCameraData*>(camera->DriverData); }

  static std::vector<std::pair<int, int>> Sizes(const Camera* camera) {
    std::vector<std::pair<int, int>> sizes;
    for (int32_t i = 0; i < camera->VideoFormats.Count; i++) {
      EXPECT_EQ(camera->VideoFormats.Items[i].FrameRate, -1.0f);
      sizes.push_back({camera->VideoFormats.Items[i].Width, camera->VideoFormats.Items[i].Height});
    }
    return sizes;
  }

  using Frame = KTest::CapturedFrame;
  static Frame GetFrame(Camera* camera) {
    HKObject image = nullptr;
    int result = V4lCameraGetFrame(camera, &image, KImageCreateFromData);
    return KTest::TakeFrame(result, image);
  }
  static std::wstring LastErrorText() { return KTest::LastErrorText(); }

  FakeV4lSystem fakes_;
  KList devices_{};
};

}  // namespace V4lTest

// In-process driver tests: the driver code linked into the runner, the fake SDK
// opened from its directory, no discovery wait.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CameraMan.h"
#include "DriverFrames.h"
#include "DriverSupport.h"
#include "FakeSdk.h"
#include "KError.h"
#include "KImage.h"
#include "ProsilicaDriver.h"

namespace ProsilicaTest {

class ProsilicaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KListInitialize(&devices_), 0);
    ASSERT_EQ(CameraManInitialize(), 0);
    ProsilicaSetSdkDirectoryForTests(KESTREL_FAKE_PVAPI_DIR);
    ProsilicaSetDiscoveryWaitForTests(0);
  }
  void TearDown() override {
    ReleaseCameras();
    ProsilicaUninitialize();
    KListFinalize(&devices_);
    ProsilicaSetSdkDirectoryForTests(nullptr);
    ProsilicaSetDiscoveryWaitForTests(3);
    CameraManUninitialize();
  }
  void ReleaseCameras() {
    for (int32_t i = 0; i < devices_.Count; i++) DriverReleaseCamera(static_cast<Camera*>(devices_.Items[i]));
    devices_.Count = 0;
  }

  int Initialize() { return ProsilicaInitialize(&devices_, CameraManCreateCamera); }
  Camera* CameraAt(int32_t i) { return i < devices_.Count ? static_cast<Camera*>(devices_.Items[i]) : nullptr; }
  // One camera set up by the caller, discovered and, with `start`, started.
  Camera* OneCamera(bool start) {
    EXPECT_EQ(Initialize(), 0);
    Camera* camera = CameraAt(0);
    EXPECT_NE(camera, nullptr);
    if (camera && start) {
      EXPECT_EQ(ProsilicaCameraStartCapturing(camera), 0) << LastErrorText();
    }
    return camera;
  }

  using Frame = KTest::CapturedFrame;
  static Frame GetFrame(Camera* camera) {
    HKObject image = nullptr;
    int result = ProsilicaCameraGetFrame(camera, &image, KImageCreateFromData);
    return KTest::TakeFrame(result, image);
  }
  static std::wstring LastErrorText() { return KTest::LastErrorText(); }

  // Reset to hold no copy where a test needs the SDK absent from the process.
  std::unique_ptr<FakeSdk> sdk_ = std::make_unique<FakeSdk>();
  KList devices_{};
};

}  // namespace ProsilicaTest

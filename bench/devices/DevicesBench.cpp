// CameraGetFrame through a driver module (the test driver hands out one prepared RGB
// frame, so the figure is the host's cost: the image creation through the host's
// callback plus the mirroring) beside what the same work costs with memcpy and
// cv::flip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "KCamera.h"
#include "CameraMan.h"
#include "KCore.h"

namespace {

struct Size {
  int width, height;
};
const Size kSizes[] = {{640, 480}, {1920, 1080}};

// Two cameras, one per size; written before the manager loads the driver.
void WritePlan() {
  static char path[] = "/tmp/kestrel-devices-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "w");
  for (const Size& s : kSizes)
    std::fprintf(f, "camera %dx%d\nentry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nframe %d %d\n",
                 s.width, s.height, s.width, s.height);
  std::fclose(f);
  setenv("KESTREL_TEST_DRIVER_CONFIG", path, 1);
}

HKObject CameraOfSize(int index) {
  HKObject hCamera = nullptr;
  if (CameraManGetCamera(index, &hCamera) < 0) return nullptr;
  return hCamera;
}

void BM_CameraGetFrame(benchmark::State& state) {
  HKObject hCamera = CameraOfSize(static_cast<int>(state.range(0)));
  if (!hCamera) {
    state.SkipWithError("no camera: the driver module did not load");
    return;
  }
  KBool mirror = state.range(1) ? K_TRUE : K_FALSE;
  KObjectSetParameter(hCamera, CAMERA_PARAM_MIRROR_HORIZONTAL, &mirror);
  KObjectSetParameter(hCamera, CAMERA_PARAM_MIRROR_VERTICAL, &mirror);
  if (CameraStartCapturing(hCamera) < 0) {
    state.SkipWithError("the camera did not start");
    return;
  }
  for (auto _ : state) {
    HKObject hImage = nullptr;
    if (CameraGetFrame(hCamera, &hImage) < 0 || !hImage) {
      state.SkipWithError("no frame");
      break;
    }
    benchmark::DoNotOptimize(hImage);
    KObjectFree(hImage);
  }
  CameraStopCapturing(hCamera);
  const Size& s = kSizes[state.range(0)];
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + (mirror ? " both mirrors" : ""));
}

// The reference: a new frame buffer filled by memcpy, then (with mirroring) cv::flip(-1) in place.
void BM_MemcpyAndFlip(benchmark::State& state) {
  const Size& s = kSizes[state.range(0)];
  size_t bytes = static_cast<size_t>(s.width) * s.height * 3;
  std::vector<uint8_t> source(bytes, 7);
  for (auto _ : state) {
    uint8_t* frame = static_cast<uint8_t*>(std::malloc(bytes));
    std::memcpy(frame, source.data(), bytes);
    if (state.range(1)) {
      cv::Mat view(s.height, s.width, CV_8UC3, frame);
      cv::flip(view, view, -1);
    }
    benchmark::DoNotOptimize(frame);
    std::free(frame);
  }
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + (state.range(1) ? " flip(-1)" : ""));
}

const std::vector<std::vector<int64_t>> kCases = {{0, 1}, {0, 1}};

}  // namespace

BENCHMARK(BM_CameraGetFrame)->ArgsProduct(kCases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyAndFlip)->ArgsProduct(kCases)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  KCoreInitialize();
  WritePlan();
  CameraManInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CameraManUninitialize();
  unlink(std::getenv("KESTREL_TEST_DRIVER_CONFIG"));
  KCoreUninitialize();
  return 0;
}

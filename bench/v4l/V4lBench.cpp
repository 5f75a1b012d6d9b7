// Conversions of captured frames to R, G, B beside libswscale on the same input, and
// frames per second of GetFrame on a fake streaming device.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "CameraMan.h"
#include "DriverSupport.h"
#include "FakeV4lDevice.h"
#include "SwsConverter.h"
#include "V4lConvert.h"
#include "V4lDriver.h"

namespace {

enum Layout { kYuyv, kYv12, kYuv420p };

// Bytes in one row of the first plane: YUYV packs two bytes a pixel, so 640 pixels take 1280,
// while the planar layouts have one luma byte a pixel, 640.
size_t SourceStride(Layout layout, uint32_t width) { return layout == kYuyv ? width * 2 : width; }

// The fixed seed gives both converters the same bytes on each run, so their times compare. A
// 640x480 YUYV frame is 1280 * 480 = 614,400 bytes.
std::vector<uint8_t> Source(Layout layout, uint32_t width, uint32_t height) {
  size_t stride = SourceStride(layout, width);
  std::vector<uint8_t> src(layout == kYuyv ? stride * height : V4lPlanar420Size(stride, height));
  std::mt19937 random(7);
  for (uint8_t& b : src) b = uint8_t(random());
  return src;
}

// Both buffers are made before the loop, so only the conversion is timed; DoNotOptimize makes the
// result count as used, although nothing reads it.
void Ours(benchmark::State& state, Layout layout) {
  uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
  std::vector<uint8_t> src = Source(layout, width, height), rgb(size_t(width) * height * 3);
  for (auto _ : state) {
    switch (layout) {
      case kYuyv: V4lConvertYuyvToRgb(src.data(), SourceStride(layout, width), width, height, rgb.data()); break;
      case kYv12: V4lConvertYv12ToRgb(src.data(), width, width, height, rgb.data()); break;
      case kYuv420p: V4lConvertYuv420pToRgb(src.data(), width, height, rgb.data()); break;
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  // Items are pixels, so rates compare across sizes; the cast makes the product 64-bit.
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

// Takes the same input and output size as Ours, with the converter built before the loop so that
// its set-up is not timed.
void Sws(benchmark::State& state, Layout layout, bool fast) {
  uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
  std::vector<uint8_t> src = Source(layout, width, height), rgb(size_t(width) * height * 3);
  // A planar frame with U before V costs swscale the same as one with V before U.
  V4lTest::SwsConverter sws(width, height, layout != kYuyv, fast);
  if (!sws.Ready()) {
    state.SkipWithError("no swscale context");
    return;
  }
  for (auto _ : state) {
    sws.Convert(src.data(), SourceStride(layout, width), rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void BM_Yuyv_Ours(benchmark::State& s) { Ours(s, kYuyv); }
// Sws: the exact full-range reference the tests compare with; SwsFast: swscale's default path.
void BM_Yuyv_Sws(benchmark::State& s) { Sws(s, kYuyv, false); }
void BM_Yuyv_SwsFast(benchmark::State& s) { Sws(s, kYuyv, true); }
void BM_Yv12_Ours(benchmark::State& s) { Ours(s, kYv12); }
void BM_Yv12_Sws(benchmark::State& s) { Sws(s, kYv12, false); }
void BM_Yv12_SwsFast(benchmark::State& s) { Sws(s, kYv12, true); }
void BM_Yuv420p_Ours(benchmark::State& s) { Ours(s, kYuv420p); }
void BM_Yuv420p_Sws(benchmark::State& s) { Sws(s, kYuv420p, false); }
void BM_Yuv420p_SwsFast(benchmark::State& s) { Sws(s, kYuv420p, true); }

// Written directly after BENCHMARK(...), it chains onto the returned object, so these
// registrations share their sizes and unit.
#define V4L_SIZES ->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Yuyv_Ours) V4L_SIZES;
BENCHMARK(BM_Yuyv_Sws) V4L_SIZES;
BENCHMARK(BM_Yuyv_SwsFast) V4L_SIZES;
BENCHMARK(BM_Yv12_Ours) V4L_SIZES;
BENCHMARK(BM_Yv12_Sws) V4L_SIZES;
BENCHMARK(BM_Yv12_SwsFast) V4L_SIZES;
BENCHMARK(BM_Yuv420p_Ours) V4L_SIZES;
BENCHMARK(BM_Yuv420p_Sws) V4L_SIZES;
BENCHMARK(BM_Yuv420p_SwsFast) V4L_SIZES;

// Whole frames: dequeue, convert, re-queue and the image handed to the host.
void BM_GetFrame_FakeYuyv(benchmark::State& state) {
  // Declared first, so the fake system outlives the cameras, which are released further down.
  V4lTest::FakeV4lSystem fakes;
  V4lTest::FakeV4lDevice& device = fakes.Add("/dev/video0");
  device.width = uint32_t(state.range(0));
  device.height = uint32_t(state.range(1));
  device.roundTo = std::make_pair(device.width, device.height);
  CameraManInitialize();
  KList devices{};
  KListInitialize(&devices);
  V4lProbeDevices(&devices, CameraManCreateCamera);
  Camera* camera = devices.Count ? static_cast<Camera*>(devices.Items[0]) : nullptr;
  // A failed start skips the run without returning, so the clean-up at the end still happens.
  if (!camera || V4lCameraStartCapturing(camera) != 0) {
    state.SkipWithError("the fake device did not start");
  } else {
    for (auto _ : state) {
      HKObject image = nullptr;
      // A zero result with no image is also a failure. The break, rather than a return, lets
      // capturing stop and the cameras be released.
      if (V4lCameraGetFrame(camera, &image, KImageCreateFromData) != 0 || !image) {
        state.SkipWithError("no frame");
        break;
      }
      // Freed inside the timed loop, so the figure includes the release and images do not pile up.
      KObjectFree(image);
    }
    V4lCameraStopCapturing(camera);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Releases each listed camera, even when none was started, before the list that holds them is
  // finalized.
  for (int32_t i = 0; i < devices.Count; i++) DriverReleaseCamera(static_cast<Camera*>(devices.Items[i]));
  KListFinalize(&devices);
  CameraManUninitialize();
}
BENCHMARK(BM_GetFrame_FakeYuyv) V4L_SIZES;

}  // namespace

BENCHMARK_MAIN();

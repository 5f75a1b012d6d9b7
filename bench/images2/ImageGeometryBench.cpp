// The frame constructor against a plain copy of the same bytes, and the in-place flips
// and the quarter turn against their OpenCV counterparts, on the same buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "KImage.h"
#include "KLifecycle.h"

namespace {

// Times copying a frame's bytes into a new image, into a fresh block and into a standing block,
// then flips and quarter turns of gray and RGB images beside their OpenCV counterparts. A
// benchmark's first argument picks the frame from kFrames, and for flips and turns the second
// picks the pixel format. All pixels come from one fixed generator, so both sides of a pair work
// on the same content. Sources are built before the timed loop and throughput is set after it.
struct Frame {
  int width, height;
};
const Frame kFrames[] = {{640, 480}, {1920, 1080}};

// The seed is fixed, so equal sizes give equal bytes in every run. The top byte of x is used
// because the low bits of such a generator repeat quickly: with an odd factor and an odd increment
// the lowest bit just alternates.
std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return v;
}

// Takes the bytes of one pass and multiplies by the passes made, so it belongs after the loop.
void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- The frame constructor --------------------------------------------------------------

void BM_CreateFromData(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  // Rows are packed without padding: 640 pixels give 1920 bytes.
  const uint32_t stride = uint32_t(f.width) * 3;
  std::vector<uint8_t> src = RandomBytes(size_t(stride) * f.height);
  for (auto _ : state) {
    HKImage h = nullptr;
    if (KImageCreateFromData(kpfRgb, f.width, f.height, 0, 0, 0, stride, src.data(), &h) < 0) state.SkipWithError("create");
    benchmark::DoNotOptimize(h);
    // Freed inside the loop, so the time covers creation and release, like the malloc and free
    // pair below.
    KObjectFree(h);
  }
  SetBytes(state, src.size());
}

// The same bytes copied into a fresh block, as the constructor has to.
void BM_MallocMemcpy(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  std::vector<uint8_t> src = RandomBytes(size_t(f.width) * 3 * f.height);
  for (auto _ : state) {
    void* dst = malloc(src.size());
    memcpy(dst, src.data(), src.size());
    // Lets the pointer escape; together with ClobberMemory this keeps the compiler from dropping a
    // copy that nobody reads.
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
    free(dst);
  }
  SetBytes(state, src.size());
}

// A copy into a block that stays allocated: the floor no constructor can beat.
void BM_Memcpy(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  // Constructing dst writes zeros to it, so its pages are already in place before timing starts.
  std::vector<uint8_t> src = RandomBytes(size_t(f.width) * 3 * f.height), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, src.size());
}

// ---- Flips and the quarter turn -----------------------------------------------------------

struct Subject {
  HKImage image = nullptr;
  cv::Mat mat;
  Subject(KPixelFormat format, int cvType, int width, int height) {
    KImageCreate(format, width, height, 0, 0, 0, &image);
    const KImage* record = reinterpret_cast<const KImage*>(image);
    // Sized by Stride rather than width, so any padding at the row ends is filled too.
    std::vector<uint8_t> bytes = RandomBytes(size_t(record->Stride) * height);
    memcpy(record->Planes[0], bytes.data(), bytes.size());
    // The inner Mat only wraps the image's memory; clone gives OpenCV its own copy, so flipping
    // one side does not touch the other.
    mat = cv::Mat(height, width, cvType, record->Planes[0], record->Stride).clone();
  }
  ~Subject() { KObjectFree(image); }
  // Counts pixels without row padding: 640 x 480 RGB gives 307200 * 3 = 921600.
  size_t Bytes() const { return mat.total() * mat.elemSize(); }
};

// Indexed together with kCvTypes by the second argument, so the entries of both must stay in the
// same order.
const KPixelFormat kFormats[] = {kpfGrayscale, kpfRgb};
const int kCvTypes[] = {CV_8UC1, CV_8UC3};

template <int Op>
void BM_FlipKestrel(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  Subject s(kFormats[state.range(1)], kCvTypes[state.range(1)], f.width, f.height);
  for (auto _ : state) {
    KResult r = Op == 0 ? KImageFlipHorizontally(s.image) : KImageFlipVertically(s.image);
    benchmark::DoNotOptimize(r);
  }
  SetBytes(state, s.Bytes());
}

template <int Op>
void BM_FlipOpenCV(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  Subject s(kFormats[state.range(1)], kCvTypes[state.range(1)], f.width, f.height);
  for (auto _ : state) {
    // OpenCV's code 1 mirrors left to right and 0 top to bottom, which matches Op 0 and Op 1 of
    // BM_FlipKestrel.
    cv::flip(s.mat, s.mat, Op == 0 ? 1 : 0);  // in place, as the camera host flips frames
    benchmark::ClobberMemory();
  }
  SetBytes(state, s.Bytes());
}

void BM_RotateKestrel(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  Subject s(kFormats[state.range(1)], kCvTypes[state.range(1)], f.width, f.height);
  for (auto _ : state) {
    HKImage turned = nullptr;
    KImageRotate(s.image, 1, &turned);
    benchmark::DoNotOptimize(turned);
    // Released in the timed loop, as the OpenCV variant's Mat is when it leaves scope.
    KObjectFree(turned);
  }
  SetBytes(state, s.Bytes());
}

void BM_RotateOpenCV(benchmark::State& state) {
  const Frame f = kFrames[state.range(0)];
  Subject s(kFormats[state.range(1)], kCvTypes[state.range(1)], f.width, f.height);
  for (auto _ : state) {
    cv::Mat turned;  // a new image each time, as KImageRotate makes one
    cv::rotate(s.mat, turned, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(turned.data);
  }
  SetBytes(state, s.Bytes());
}

// Frame size 0: 640x480, 1: 1920x1080; format 0: 8-bit gray, 1: RGB.
#define K_GEOMETRY_ARGS ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"frame", "rgb"})

BENCHMARK(BM_CreateFromData)->Arg(0)->Arg(1)->ArgName("frame");
BENCHMARK(BM_MallocMemcpy)->Arg(0)->Arg(1)->ArgName("frame");
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->ArgName("frame");
// The argument product gives four runs of each benchmark: two frame sizes by two formats.
BENCHMARK_TEMPLATE(BM_FlipKestrel, 0)->K_GEOMETRY_ARGS;
BENCHMARK_TEMPLATE(BM_FlipOpenCV, 0)->K_GEOMETRY_ARGS;
BENCHMARK_TEMPLATE(BM_FlipKestrel, 1)->K_GEOMETRY_ARGS;
BENCHMARK_TEMPLATE(BM_FlipOpenCV, 1)->K_GEOMETRY_ARGS;
BENCHMARK(BM_RotateKestrel)->K_GEOMETRY_ARGS;
BENCHMARK(BM_RotateOpenCV)->K_GEOMETRY_ARGS;

}  // namespace

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

// The conversion engine against the OpenCV calls that do the same job, in the same run,
// on the same buffers unless a case says otherwise. Bytes per second count the source image.
//
// Where a buffer starts against a cache line or a page changes how fast both sides run, and
// cv::split even changes its way of storing with it, so every buffer is placed on purpose
// rather than wherever the heap happens to put it in that run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KCore.h"
#include "KPixelConverter.h"

namespace {

// The toolkit's images get their pixels from malloc, which starts a large block it maps
// 16 bytes past a page boundary: that is the default place.
const size_t kMallocOffset = 16;
const size_t kPage = 4096;

struct Image {
  int width, height, channels;
  size_t size;
  uint8_t* pixels;
  Image(int w, int h, int c, size_t offset = kMallocOffset)
      : width(w), height(h), channels(c), size((size_t)w * h * c),
        storage_((uint8_t*)std::aligned_alloc(kPage, (size + offset + kPage) / kPage * kPage)) {
    if (!storage_) std::abort();
    pixels = storage_.get() + offset;
    std::mt19937 random(7);
    for (size_t i = 0; i < size; ++i) pixels[i] = (uint8_t)random();
  }
  size_t Stride() const { return (size_t)width * channels; }
  cv::Mat Mat() { return cv::Mat(height, width, CV_8UC(channels), pixels); }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> storage_;
};

// One whole image through a converter, as the image library converts: create, one call per row, free.
void Convert(KPixelFormat dstFormat, void* const* dstPlanes, int64_t dstStride, KPixelFormat srcFormat,
             const void* const* srcPlanes, int64_t srcStride, int width, int height) {
  KPixelConverter* c = nullptr;
  if (KPixelConverterCreate(dstFormat, nullptr, nullptr, nullptr, 0, dstPlanes, dstStride, srcFormat, nullptr,
                            nullptr, nullptr, 0, srcPlanes, srcStride, (uint32_t)width, K_FALSE, &c) < 0)
    std::abort();
  for (int y = 0; y < height; ++y) KPixelConverterConvert(c);
  KPixelConverterFree(c);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1920, 1080}); }

void Kestrel_RgbToGray(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 1);
  void* d[1] = {dst.pixels};
  const void* s[1] = {src.pixels};
  for (auto _ : state) {
    Convert(kpfGrayscale, d, w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(dst.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}
void OpenCv_RgbToGray(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 1);
  cv::Mat in = src.Mat(), out = dst.Mat();
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}

void Kestrel_GrayToRgb(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 1), dst(w, h, 3);
  void* d[1] = {dst.pixels};
  const void* s[1] = {src.pixels};
  for (auto _ : state) {
    Convert(kpfRgb, d, 3 * w, kpfGrayscale, s, w, w, h);
    benchmark::DoNotOptimize(dst.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}
void OpenCv_GrayToRgb(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 1), dst(w, h, 3);
  cv::Mat in = src.Mat(), out = dst.Mat();
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_GRAY2RGB);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}

// The planes start 0, 16 and 32 bytes past a page boundary. Planes that share one
// place would make cv::split stream its stores past the caches (OpenCv_Split measures
// that); these keep it on its fastest path, storing through the caches.
struct Planes {
  Image r, g, b;
  Planes(int w, int h) : r(w, h, 1, 0), g(w, h, 1, 16), b(w, h, 1, 32) {}
};

void Kestrel_RgbToPlanar(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3);
  Planes out(w, h);
  void* d[3] = {out.r.pixels, out.g.pixels, out.b.pixels};
  const void* s[1] = {src.pixels};
  for (auto _ : state) {
    Convert(kpfPlanarRgb, d, w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(out.b.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}
// cv::split as OpenCV's own programs call it: OpenCV allocates the planes, aligned to 64
// bytes, and since all three are then aligned it writes them with non-temporal stores.
void OpenCv_Split(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3);
  cv::Mat in = src.Mat();
  std::vector<cv::Mat> planes;
  cv::split(in, planes);
  for (auto _ : state) {
    cv::split(in, planes);
    benchmark::DoNotOptimize(planes[2].data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}
// cv::split into the same planes the toolkit writes.
void OpenCv_SplitIntoTheSamePlanes(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3);
  Planes out(w, h);
  cv::Mat in = src.Mat();
  cv::Mat planes[3] = {out.r.Mat(), out.g.Mat(), out.b.Mat()};
  for (auto _ : state) {
    cv::split(in, planes);
    benchmark::DoNotOptimize(planes[2].data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}

void Kestrel_DirectCopy(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 3);
  void* d[1] = {dst.pixels};
  const void* s[1] = {src.pixels};
  for (auto _ : state) {
    Convert(kpfRgb, d, 3 * w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(dst.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}
void Memcpy_DirectCopy(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 3);
  for (auto _ : state) {
    std::memcpy(dst.pixels, src.pixels, src.size);
    benchmark::DoNotOptimize(dst.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.size);
}

BENCHMARK(Kestrel_RgbToGray)->Apply(Sizes);
BENCHMARK(OpenCv_RgbToGray)->Apply(Sizes);
BENCHMARK(Kestrel_GrayToRgb)->Apply(Sizes);
BENCHMARK(OpenCv_GrayToRgb)->Apply(Sizes);
BENCHMARK(Kestrel_RgbToPlanar)->Apply(Sizes);
BENCHMARK(OpenCv_Split)->Apply(Sizes);
BENCHMARK(OpenCv_SplitIntoTheSamePlanes)->Apply(Sizes);
BENCHMARK(Kestrel_DirectCopy)->Apply(Sizes);
BENCHMARK(Memcpy_DirectCopy)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  KCoreInitialize();
  // Single-threaded comparison: OpenCV would otherwise split large images over threads.
  cv::setNumThreads(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

// The conversion engine against the OpenCV calls that do the same job, on the same
// buffers in the same run. Bytes per second count the source image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KCore.h"
#include "KPixelConverter.h"

namespace {

struct Image {
  int width, height, channels;
  std::vector<uint8_t> pixels;
  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels((size_t)w * h * c) {
    std::mt19937 random(7);
    for (uint8_t& b : pixels) b = (uint8_t)random();
  }
  size_t Stride() const { return (size_t)width * channels; }
  cv::Mat Mat() { return cv::Mat(height, width, CV_8UC(channels), pixels.data()); }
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
  void* d[1] = {dst.pixels.data()};
  const void* s[1] = {src.pixels.data()};
  for (auto _ : state) {
    Convert(kpfGrayscale, d, w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}
void OpenCv_RgbToGray(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 1);
  cv::Mat in = src.Mat(), out = dst.Mat();
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}

void Kestrel_GrayToRgb(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 1), dst(w, h, 3);
  void* d[1] = {dst.pixels.data()};
  const void* s[1] = {src.pixels.data()};
  for (auto _ : state) {
    Convert(kpfRgb, d, 3 * w, kpfGrayscale, s, w, w, h);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}
void OpenCv_GrayToRgb(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 1), dst(w, h, 3);
  cv::Mat in = src.Mat(), out = dst.Mat();
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_GRAY2RGB);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}

void Kestrel_RgbToPlanar(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), r(w, h, 1), g(w, h, 1), b(w, h, 1);
  void* d[3] = {r.pixels.data(), g.pixels.data(), b.pixels.data()};
  const void* s[1] = {src.pixels.data()};
  for (auto _ : state) {
    Convert(kpfPlanarRgb, d, w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}
void OpenCv_Split(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), r(w, h, 1), g(w, h, 1), b(w, h, 1);
  cv::Mat in = src.Mat();
  cv::Mat planes[3] = {r.Mat(), g.Mat(), b.Mat()};
  for (auto _ : state) {
    cv::split(in, planes);
    benchmark::DoNotOptimize(planes[2].data);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}

void Kestrel_DirectCopy(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 3);
  void* d[1] = {dst.pixels.data()};
  const void* s[1] = {src.pixels.data()};
  for (auto _ : state) {
    Convert(kpfRgb, d, 3 * w, kpfRgb, s, 3 * w, w, h);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}
void Memcpy_DirectCopy(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Image src(w, h, 3), dst(w, h, 3);
  for (auto _ : state) {
    std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size());
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)src.pixels.size());
}

BENCHMARK(Kestrel_RgbToGray)->Apply(Sizes);
BENCHMARK(OpenCv_RgbToGray)->Apply(Sizes);
BENCHMARK(Kestrel_GrayToRgb)->Apply(Sizes);
BENCHMARK(OpenCv_GrayToRgb)->Apply(Sizes);
BENCHMARK(Kestrel_RgbToPlanar)->Apply(Sizes);
BENCHMARK(OpenCv_Split)->Apply(Sizes);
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

// The texture descriptor: one extraction from a 200 x 200 region, and the filter
// bank on its 112 x 112 image (alone and with the 96 measures), beside the same 96
// even Gabor responses made with OpenCV (getGaborKernel and filter2D for every
// scale and orientation on the 112 x 112 image) and the same tile measure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "KLifecycle.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"
#include "OBTextureExtractor.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265;

// baboon.jpg in grey when the shared data is there, else a speckled picture of its size.
ImagePtr Picture() {
  const cv::Mat photo = cv::imread(std::string(KESTREL_TEST_DATA) + "/baboon.jpg", cv::IMREAD_GRAYSCALE);
  ImagePtr grey = NewGrayImage(photo.empty() ? 512 : photo.cols, photo.empty() ? 512 : photo.rows);
  cv::Mat view = MatView(grey.get());
  if (!photo.empty()) {
    photo.copyTo(view);
  } else {
    cv::randu(view, 0, 256);
    cv::GaussianBlur(view, view, cv::Size(3, 3), 0);
  }
  return grey;
}

cv::Mat Region112() {
  ImagePtr picture = Picture();
  cv::Mat region;
  cv::resize(MatView(picture.get())(cv::Rect(150, 150, 200, 200)), region, cv::Size(112, 112), 0, 0, cv::INTER_LINEAR);
  return region;
}

// The bank's measure on a full-resolution response: the share of tiles whose
// deviation exceeds a fifth of half the response's range.
float TileMeasure(const cv::Mat& response, int tile) {
  double minV, maxV;
  cv::Mat clamped = cv::max(response, 0.0f);
  cv::minMaxLoc(clamped, &minV, &maxV);
  const double threshold = 0.2 * (maxV - minV) / 2.0;
  int textured = 0, tiles = 0;
  for (int y = 0; y + tile <= response.rows; y += tile)
    for (int x = 0; x + tile <= response.cols; x += tile) {
      cv::Scalar mean, dev;
      cv::meanStdDev(response(cv::Rect(x, y, tile, tile)), mean, dev);
      textured += dev[0] > threshold;
      ++tiles;
    }
  return 10000.0f * textured / tiles;
}

void BM_ExtractFromRegion200(benchmark::State& state) {
  cv::setNumThreads(1);
  ImagePtr picture = Picture();
  FtrExtractorTexture extractor;
  FtrTemplateTexture t;
  for (auto _ : state) {
    extractor.ExtractFromRegion(&t, picture.get(), 150, 150, 200, 200);
    benchmark::DoNotOptimize(t.Values()[0]);
  }
}

void BM_BankApply112(benchmark::State& state) {
  const cv::Mat region = Region112();
  std::vector<int32_t> samples(region.begin<uint8_t>(), region.end<uint8_t>());
  TextureFilterBank bank;
  bank.Initialize(6, 16, 112, 112);
  for (auto _ : state) {
    bank.Apply(samples.data(), 112, 112);
    benchmark::ClobberMemory();
  }
}

void BM_BankApplyAndMeasure112(benchmark::State& state) {
  const cv::Mat region = Region112();
  std::vector<int32_t> samples(region.begin<uint8_t>(), region.end<uint8_t>());
  TextureFilterBank bank;
  bank.Initialize(6, 16, 112, 112);
  float values[96];
  for (auto _ : state) {
    bank.Apply(samples.data(), 112, 112);
    for (int s = 0; s < 16; ++s) {
      const int tile = FtrExtractorTexture::TileSide(s);
      for (int n = 0; n < 6; ++n) bank.MeasureTexture(n, s, tile, tile, &values[s * 6 + n]);
    }
    benchmark::DoNotOptimize(values[0]);
  }
}

// The kernels are made once, outside the timing, which favours OpenCV.
void BM_OpenCvGaborAndMeasure112(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat region = Region112();
  cv::Mat input;
  region.convertTo(input, CV_32F);
  std::vector<cv::Mat> kernels;
  for (int s = 0; s < 16; ++s)
    for (int n = 0; n < 6; ++n) {
      const double wavelength = std::pow(2.0, 2.0 + 0.25 * s);  // 2 pi / f_s
      const int radius = static_cast<int>(std::ceil(2.0 * wavelength));
      kernels.push_back(cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), wavelength, kPi * n / 6,
                                           wavelength, 1.0, 0.0, CV_32F));
    }
  cv::Mat response;
  float values[96];
  for (auto _ : state) {
    for (int s = 0; s < 16; ++s)
      for (int n = 0; n < 6; ++n) {
        cv::filter2D(input, response, CV_32F, kernels[s * 6 + n], cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
        values[s * 6 + n] = TileMeasure(response, FtrExtractorTexture::TileSide(s));
      }
    benchmark::DoNotOptimize(values[0]);
  }
}

struct CoreScope {
  CoreScope() { KCoreInitialize(); }
  ~CoreScope() { KCoreUninitialize(); }
};

}  // namespace

BENCHMARK(BM_ExtractFromRegion200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankApply112)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankApplyAndMeasure112)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvGaborAndMeasure112)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  CoreScope core;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// KMSF extraction of whole pictures beside OpenCV's SIFT (detect and describe) and
// ORB (2000 features) on the same pictures in the same run, one thread each. The
// keypoint count of every run is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "KmsfExtractor.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

std::string DataFile(const char* name) {
  // The environment variable wins over the path compiled in, so the pictures can be moved without
  // a rebuild.
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_TEST_DATA) + "/" + name;
}

// 640 x 480: a video frame as it is; 1280 x 720: a photograph brought to that size.
cv::Mat Picture(int width) {
  // Only 640 selects the video frame; any other width gives the 1280 x 720 photograph.
  if (width == 640) return cv::imread(DataFile("basketball1.png"), cv::IMREAD_GRAYSCALE);
  cv::Mat photo = cv::imread(DataFile("building.jpg"), cv::IMREAD_GRAYSCALE), out;
  // cv::resize throws on an empty source, so the empty Mat is handed back for Load to report.
  if (photo.empty()) return photo;
  cv::resize(photo, out, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
  return out;
}

// On false the benchmark is already marked as skipped, and the caller must return before its timed
// loop.
bool Load(benchmark::State& state, cv::Mat& gray) {
  cv::setNumThreads(1);
  gray = Picture(static_cast<int>(state.range(0)));
  if (gray.empty()) {
    state.SkipWithError("test picture not found (set KESTREL_TEST_DATA)");
    return false;
  }
  return true;
}

void BM_KmsfExtract(benchmark::State& state) {
  cv::Mat gray;
  if (!Load(state, gray)) return;
  ImagePtr image = NewGrayImage(gray.cols, gray.rows);
  // copyTo keeps a destination of matching size and type, so the pixels land in the image's own
  // memory. That is why the image is created with exactly these dimensions.
  gray.copyTo(MatView(image.get()));
  ImageMedia media(image.get());
  FtrExtracorKMSF extractor;
  FtrTemplateKMSF t;
  uint32_t reserved = 0;
  extractor.GetTemplateSize(&reserved);
  // Allocated once before the loop and reused, so this allocation is not timed.
  t.Allocate(kKmsfReservedKeypoints, extractor.GetDescriptorLength());
  int32_t extracted = 0;
  for (auto _ : state) {
    extractor.Extract(&media, &t, &extracted);
    benchmark::DoNotOptimize(t.descriptors);
  }
  // The number of keypoints left by the last iteration.
  state.counters["keypoints"] = t.Count();
}

void BM_SiftDetectAndCompute(benchmark::State& state) {
  cv::Mat gray;
  if (!Load(state, gray)) return;
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  for (auto _ : state) {
    // clear keeps the vector's capacity, so later iterations need not grow it again.
    keypoints.clear();
    sift->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
    benchmark::DoNotOptimize(descriptors.data);
  }
  state.counters["keypoints"] = static_cast<double>(keypoints.size());
}

void BM_Orb2000(benchmark::State& state) {
  cv::Mat gray;
  if (!Load(state, gray)) return;
  // 2000 is an upper limit; a picture with fewer corners gives fewer, which the counter shows.
  cv::Ptr<cv::ORB> orb = cv::ORB::create(2000);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  for (auto _ : state) {
    keypoints.clear();
    orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
    benchmark::DoNotOptimize(descriptors.data);
  }
  state.counters["keypoints"] = static_cast<double>(keypoints.size());
}

}  // namespace

// Each Arg is a separate run and reaches Load as state.range(0), the picture width.
BENCHMARK(BM_KmsfExtract)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiftDetectAndCompute)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Orb2000)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// One KMSF Match (SSE2 and scalar descriptor distance) beside OpenCV's brute-force
// L2 matcher with k = 2, the ratio test at 0.75 and a RANSAC homography (3 px), and
// beside the FLANN matcher with the same ratio test and homography, for reference.
// Both sides get the same keypoints: SIFT keypoints and descriptors of a photograph
// and of a turned, smaller copy of it, the first n of each (SIFT's descriptor values
// are whole numbers from 0 to 255, so as bytes they lose nothing). One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KmsfMatcher.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string DataFile(const char* name) {
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_TEST_DATA) + "/" + name;
}

struct Side {
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;  // CV_32F, one row per keypoint
  FtrTemplateKMSF kmsf;
};

// The n strongest SIFT keypoints of a picture, in both forms. SIFT gives its angle in
// degrees, 0 to 360, turning the other way round from the template's directions,
// which are radians in -pi..pi.
bool Describe(const cv::Mat& gray, int n, Side& side) {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create(n);
  sift->detectAndCompute(gray, cv::noArray(), side.keypoints, side.descriptors);
  if (static_cast<int>(side.keypoints.size()) < n) return false;
  side.keypoints.resize(static_cast<size_t>(n));
  side.descriptors = side.descriptors.rowRange(0, n).clone();
  side.kmsf.Allocate(static_cast<uint32_t>(n), kKmsfDescriptorLength);
  for (int i = 0; i < n; ++i) {
    const cv::KeyPoint& k = side.keypoints[static_cast<size_t>(i)];
    side.kmsf.X[i] = k.pt.x;
    side.kmsf.Y[i] = k.pt.y;
    double a = -k.angle * kPi / 180.0;
    if (a <= -kPi) a += 2 * kPi;
    side.kmsf.direction[i] = static_cast<float>(a);
    side.kmsf.scale[i] = k.size / 2;
    for (int j = 0; j < 128; ++j)
      side.kmsf.descriptors[i * 128 + j] = cv::saturate_cast<uint8_t>(side.descriptors.at<float>(i, j));
  }
  return true;
}

struct Pair {
  Side model, test;
  bool ok = false;
};

// The model: the photograph brought to 1280 x 960; the test: the same turned by 25
// degrees and shrunk to 0.8 about its centre.
Pair& PairFor(int n) {
  static std::map<int, Pair> cache;
  Pair& p = cache[n];
  if (p.ok) return p;
  cv::Mat photo = cv::imread(DataFile("building.jpg"), cv::IMREAD_GRAYSCALE), model, test;
  if (photo.empty()) return p;
  cv::resize(photo, model, cv::Size(1280, 960), 0, 0, cv::INTER_AREA);
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(640, 480), 25, 0.8);
  cv::warpAffine(model, test, turn, model.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  p.ok = Describe(model, n, p.model) && Describe(test, n, p.test);
  return p;
}

bool Prepare(benchmark::State& state, Pair*& pair) {
  cv::setNumThreads(1);
  pair = &PairFor(static_cast<int>(state.range(0)));
  if (!pair->ok) {
    state.SkipWithError("building.jpg not found or too few keypoints (set KESTREL_TEST_DATA)");
    return false;
  }
  return true;
}

void RunMatch(benchmark::State& state, DescriptorDistanceFunction distance) {
  Pair* pair = nullptr;
  if (!Prepare(state, pair)) return;
  FtrMatcherKMSF matcher;
  matcher.SetDescriptorDistance(distance);
  matcher.SetTestTemplate(&pair->test.kmsf);
  IMatchingDetails* out = nullptr;
  for (auto _ : state) {
    matcher.Match(&pair->model.kmsf, &out);
    benchmark::DoNotOptimize(out);
  }
  double best = 0.0, pairs = 0.0;
  for (int32_t i = 0; i < matcher.details.count; ++i)
    if (matcher.details.records[i]->score > best) {
      best = matcher.details.records[i]->score;
      pairs = matcher.details.records[i]->pairs.GetCount();
    }
  state.counters["pairs"] = pairs;
  state.counters["score"] = best;
}

void BM_KmsfMatchSse2(benchmark::State& state) { RunMatch(state, DescriptorDistanceSse2); }
void BM_KmsfMatchScalar(benchmark::State& state) { RunMatch(state, DescriptorDistanceScalar); }

// knnMatch with k = 2, the ratio test and the homography, the usual OpenCV pipeline.
void RunOpenCv(benchmark::State& state, cv::DescriptorMatcher& matcher) {
  Pair* pair = nullptr;
  if (!Prepare(state, pair)) return;
  size_t inliers = 0;
  for (auto _ : state) {
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(pair->test.descriptors, pair->model.descriptors, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : knn)
      if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
        from.push_back(pair->model.keypoints[static_cast<size_t>(m[0].trainIdx)].pt);
        to.push_back(pair->test.keypoints[static_cast<size_t>(m[0].queryIdx)].pt);
      }
    cv::Mat mask;
    const cv::Mat H = from.size() >= 4 ? cv::findHomography(from, to, cv::RANSAC, 3, mask) : cv::Mat();
    inliers = mask.empty() ? 0 : static_cast<size_t>(cv::countNonZero(mask));
    benchmark::DoNotOptimize(H.data);
  }
  state.counters["inliers"] = static_cast<double>(inliers);
}

void BM_BruteForceRatioRansac(benchmark::State& state) {
  cv::BFMatcher matcher(cv::NORM_L2);
  RunOpenCv(state, matcher);
}

void BM_FlannRatioRansac(benchmark::State& state) {
  cv::FlannBasedMatcher matcher;
  RunOpenCv(state, matcher);
}

}  // namespace

BENCHMARK(BM_KmsfMatchSse2)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmsfMatchScalar)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceRatioRansac)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlannRatioRansac)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

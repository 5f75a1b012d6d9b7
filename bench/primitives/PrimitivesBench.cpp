// One segmentation pass, the background difference with its threshold, the colour
// histogram update with back-projection and one tracking step, each beside the bare
// OpenCV calls doing the same work, on the same 640 x 480 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "KLifecycle.h"
#include "OBBackground.h"
#include "OBColorHist.h"
#include "OBImageMedia.h"
#include "OBOpenCv.h"
#include "OBSegmenter.h"
#include "OBTracker.h"

using namespace Kestrel::Orbiscan::Internal;
using Image = std::unique_ptr<Kestrel::Images::KImage>;

namespace {

// Times a segmentation pass, a background difference, a histogram update with back-projection and
// a tracking step on synthetic frames, the last three also written as direct OpenCV calls. Scene
// and FrameOf make the frames from fixed seeds, so both sides of a pair see the same pixels. Each
// benchmark builds its inputs and warms up its state before the timed loop. The histograms and
// trackers carry state from pass to pass, so the order of calls within a loop matters.
constexpr int W = 640, H = 480;

Image NewImage(KPixelFormat format) {
  HKImage h = nullptr;
  KImageCreate(format, W, H, 0, 0, 0, &h);
  return Image(Kestrel::Images::KImage::FromHandle(h, true));
}

// Random values from 40 to 199, as the upper bound is excluded, blurred into smooth texture. A
// kernel size of zero lets OpenCV derive it from the sigma of 3.
cv::Mat Scene(int seed) {
  cv::Mat scene(H, W, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(scene, cv::RNG::UNIFORM, 40, 200);
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 3);
  return scene;
}

// A frame with an object over the scene, and sensor noise.
Image FrameOf(const cv::Mat& scene, bool object, int seed) {
  Image image = NewImage(kpfRgb);
  cv::Mat view = MatView(image.get());
  // Writes into the image's own pixels because size and type match; otherwise copyTo would give
  // view new memory and leave the image unfilled.
  scene.copyTo(view);
  // Covers x 200 to 399 and y 150 to 309. Its first channel, 210, lies above the scene's highest
  // possible value of 199.
  if (object) view(cv::Rect(200, 150, 200, 160)).setTo(cv::Scalar(210, 50, 40));
  cv::Mat noise(H, W, CV_8UC3);
  // Adds 0 to 3 to each channel, so the noise only brightens; the object's 210 reaches at most 213
  // and does not saturate.
  cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 4);
  view += noise;
  return image;
}

void BM_SegmentationPass(benchmark::State& state) {
  ForegroundSegmenter seg;
  int32_t n3 = 0, n1 = 0;
  // Init reports how many three-channel and one-channel work images Segment is to be given; they
  // are allocated below.
  seg.Init(W, H, &n3, &n1);
  std::vector<Image> owned;
  // Raw pointers to the images in owned. They stay valid while that vector grows, because only the
  // unique_ptrs move.
  std::vector<Kestrel::Images::KImage*> images3, images1;
  for (int i = 0; i < n3; ++i) owned.push_back(NewImage(kpfRgb)), images3.push_back(owned.back().get());
  for (int i = 0; i < n1; ++i) owned.push_back(NewImage(kpfGrayscale)), images1.push_back(owned.back().get());
  const cv::Mat scene = Scene(1);
  Image empty = FrameOf(scene, false, 2), withObject = FrameOf(scene, true, 3);
  int32_t fg = 0, more = 1;
  // The background is learned first, then three passes on the empty frame run in each mode, so the
  // timed loop does not start from a fresh segmenter.
  seg.LearnBackground(empty.get());
  seg.SetMode(0);
  for (int i = 0; i < 3; ++i) seg.Segment(empty.get(), images3, images1, &fg, &more, true);
  seg.SetMode(1);
  for (int i = 0; i < 3; ++i) seg.Segment(empty.get(), images3, images1, &fg, &more, true);
  for (auto _ : state) {
    seg.Segment(withObject.get(), images3, images1, &fg, &more, true);
    benchmark::DoNotOptimize(fg);
  }
  // kIsRate divides the count by the elapsed time, giving passes per second.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DifferenceAndThreshold(benchmark::State& state) {
  StaticBackGround bg;
  bg.Init(W, H);
  const cv::Mat scene = Scene(4);
  // The model starts from the clean scene, so the frame differs from it by the object and the
  // noise.
  bg.Reset(&scene);
  Image frame = FrameOf(scene, true, 5);
  const cv::Mat f = MatView(frame.get());
  cv::Mat diff(H, W, CV_8UC1);
  int32_t t = 0;
  for (auto _ : state) {
    bg.ComputeAbsDifference(f, diff, &t);
    benchmark::DoNotOptimize(t);
  }
}

// The same result with OpenCV: |frame - truncated model|, the largest channel, Otsu.
void BM_DifferenceAndThresholdOpenCV(benchmark::State& state) {
  const cv::Mat scene = Scene(4);
  cv::Mat model;
  scene.convertTo(model, CV_32F);
  Image frame = FrameOf(scene, true, 5);
  const cv::Mat f = MatView(frame.get());
  cv::Mat model8, d, planes[3], largest, binary;
  for (auto _ : state) {
    model.convertTo(model8, CV_8U);  // the model is a running float average, read every frame
    cv::absdiff(f, model8, d);
    cv::split(d, planes);
    cv::max(planes[0], planes[1], largest);
    // The second maximum completes the choice per pixel: differences of 12, 90 and 30 leave 90.
    cv::max(largest, planes[2], largest);
    // With THRESH_OTSU the 0 passed in is ignored, and the return value is the threshold found.
    const double t = cv::threshold(largest, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    benchmark::DoNotOptimize(t);
  }
}

struct HsvFixture {
  HsvPlanes planes;
  cv::Mat mask{H, W, CV_8UC1, cv::Scalar(0)};
  HsvFixture() {
    planes.Init(W, H);
    cv::Mat bgr;
    // Scene's channels are taken as R first and swapped, since the planes are computed from BGR.
    cv::cvtColor(Scene(6), bgr, cv::COLOR_RGB2BGR);
    planes.Compute(bgr);
    // Selects 300 * 250 = 75,000 of the 307,200 pixels.
    mask(cv::Rect(100, 100, 300, 250)).setTo(255);
  }
};

void BM_HistogramUpdateAndBackProject(benchmark::State& state) {
  HsvFixture fx;
  ColorHistHSF h;
  // The same bin counts and ranges as sizes and ranges in the OpenCV variant; change them
  // together.
  h.Init(181, 255, 0, 180, 0, 255);
  cv::Mat back(H, W, CV_32FC1);
  for (auto _ : state) {
    h.UpdateMasked(fx.planes, &fx.mask, 30, 20.0f);
    h.BackProject(fx.planes, back);
    benchmark::DoNotOptimize(back.data);
  }
}

void BM_HistogramUpdateAndBackProjectOpenCV(benchmark::State& state) {
  HsvFixture fx;
  cv::Mat hist = cv::Mat::zeros(181, 255, CV_32F), back, bright;
  const float hueRange[2] = {0, 180}, satRange[2] = {0, 255};
  const float* ranges[2] = {hueRange, satRange};
  const int channels[2] = {0, 1}, sizes[2] = {181, 255};
  const cv::Mat images[2] = {fx.planes.Hue, fx.planes.Saturation};
  const double total = double(W) * H;
  for (auto _ : state) {
    // Scales the history to 20 * 307,200 = 6,144,000 before new counts are added. A pass adds at
    // most 75,000, so it shifts the histogram by about 1.2 percent. In the first pass the
    // histogram is all zero and stays so.
    cv::normalize(hist, hist, total * 20, 0, cv::NORM_L1);
    // The comparison gives 255 or 0 per pixel, so the bitwise AND works as a mask: bright enough
    // and inside the rectangle.
    bright = (fx.planes.Value >= 30.0f) & fx.mask;
    // The last argument makes calcHist add to hist instead of clearing it; without it the history
    // would be lost.
    cv::calcHist(images, 2, channels, bright, hist, 2, sizes, ranges, true, true);
    cv::normalize(hist, hist, total, 0, cv::NORM_L1);
    cv::calcBackProject(images, 2, channels, hist, back, ranges, 1.0, true);
    benchmark::DoNotOptimize(back.data);
  }
}

struct TrackFixture {
  cv::Mat a, b;
  Image first, second;
  TrackFixture() {
    cv::Mat noise(H, W, CV_8UC1);
    cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, a, cv::Size(0, 0), 2.0);
    // Blurring flattens the noise, so the contrast is stretched back to 0 to 255 to give clear
    // corners.
    cv::normalize(a, a, 0, 255, cv::NORM_MINMAX);
    // Moves the content 2.5 pixels right and 1.5 up; the half pixels make the tracker work below
    // pixel precision.
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 2.5, 0, 1, -1.5);
    cv::warpAffine(a, b, shift, a.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    first = NewImage(kpfGrayscale);
    second = NewImage(kpfGrayscale);
    a.copyTo(MatView(first.get()));
    b.copyTo(MatView(second.get()));
  }
};

// One Track step with about 200 corners: the pyramids of both frames are built in
// turn, as a live stream alternates them.
void BM_TrackStep(benchmark::State& state) {
  TrackFixture fx;
  OBShape outline;
  for (const KPointD p : {KPointD{220, 165}, KPointD{420, 165}, KPointD{420, 315}, KPointD{220, 315}})
    outline.AddPoint(&p);
  PointTracker tracker;
  tracker.SetImageSize(W, H, 45);
  float ratio = 0;
  OBShape* tracked = nullptr;
  int64_t points = 0;
  bool forward = true;
  for (auto _ : state) {
    state.PauseTiming();
    // Starts on the first pass and again when fewer than 150 points are left, outside the timing.
    // Both actions belong to the if: after a start on the first frame, the next one to track must
    // be the second.
    if (tracker.PointCount < 150) tracker.Start(outline, *fx.first), forward = false;
    state.ResumeTiming();
    tracker.Track(forward ? *fx.first : *fx.second, &ratio, &tracked);
    forward = !forward;
    // Points can be lost along the way, so the counter below reports the average per step.
    points += tracker.PointCount;
  }
  state.counters["points"] = double(points) / double(state.iterations());
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TrackStepOpenCV(benchmark::State& state) {
  TrackFixture fx;
  cv::Mat mask(H, W, CV_8UC1, cv::Scalar(0));
  // The same rectangle as the outline in BM_TrackStep: x from 220 to 420, y from 165 to 315.
  mask(cv::Rect(220, 165, 200, 150)).setTo(255);
  std::vector<cv::Point2f> points, next;
  // W * H as the maximum puts no practical limit on the corners; quality and the 10 pixel spacing
  // decide how many there are.
  cv::goodFeaturesToTrack(fx.a, points, W * H, 0.01, 10.0, mask, 3, false, 0.04);
  std::vector<cv::Mat> pa, pb;
  std::vector<uint8_t> status;
  std::vector<float> err;
  // Only the first frame's pyramid is built ahead. Its window size must suit the one given to
  // calcOpticalFlowPyrLK, as the pyramid's borders depend on it.
  cv::buildOpticalFlowPyramid(fx.a, pa, cv::Size(21, 21), 3);
  bool forward = true;
  for (auto _ : state) {
    cv::buildOpticalFlowPyramid(forward ? fx.b : fx.a, pb, cv::Size(21, 21), 3);
    cv::calcOpticalFlowPyrLK(pa, pb, points, next, status, err, cv::Size(21, 21), 3,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
    // The pyramid just built becomes the previous one, so each pass builds a single new pyramid.
    std::swap(pa, pb);
    forward = !forward;
    benchmark::DoNotOptimize(next.data());
  }
  // points is never replaced by next, so its size is the same for all passes and needs no average.
  state.counters["points"] = double(points.size());
}

}  // namespace

BENCHMARK(BM_SegmentationPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceAndThreshold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DifferenceAndThresholdOpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistogramUpdateAndBackProject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistogramUpdateAndBackProjectOpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackStepOpenCV)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  KCoreInitialize();
  cv::setNumThreads(1);  // one core, as the goals are stated
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

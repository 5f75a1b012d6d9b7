// OBRecRecognize through the flat function beside OBEngine::Recognize on the same
// engine, models and frames: the flat frame (clearing the last error, the checks,
// the image wrapper) must cost at most 2 % of a recognition.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KLifecycle.h"
#include "OBEngineClass.h"
#include "OBImageHandles.h"
#include "OBLrn.h"
#include "OBOpenCv.h"
#include "OBRec.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

std::string DataFile(const char* name) {
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_DEFAULT_DATA_DIR) + "/" + name;
}

cv::Mat Gray(const char* name) { return cv::imread(DataFile(name), cv::IMREAD_GRAYSCALE); }

ImagePtr ImageOf(const cv::Mat& gray) {
  ImagePtr image = CreateImageWrapper(kpfGrayscale, static_cast<uint32_t>(gray.cols),
                                      static_cast<uint32_t>(gray.rows), 0, 0.0f, 0.0f);
  gray.copyTo(MatView(image.get()));
  return image;
}

// One engine with box.png learned under id 1, and the box turned on home.jpg.
struct Setup {
  HKObject engine = nullptr;
  HKObject model = nullptr;
  std::vector<ImagePtr> frames;

  Setup() {
    cv::setNumThreads(1);
    const cv::Mat box = Gray("box.png"), homeFull = Gray("home.jpg");
    if (box.empty() || homeFull.empty()) return;
    cv::Mat home;
    cv::resize(homeFull, home, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    for (double degrees : {0.0, 40.0, 130.0, 250.0}) {
      cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), degrees, 0.9);
      m.at<double>(0, 2) += 320 - box.cols / 2.0;
      m.at<double>(1, 2) += 240 - box.rows / 2.0;
      cv::Mat warped, mask, frame = home.clone();
      cv::warpAffine(box, warped, m, home.size());
      cv::warpAffine(cv::Mat(box.size(), CV_8UC1, cv::Scalar(255)), mask, m, home.size(), cv::INTER_NEAREST);
      warped.copyTo(frame, mask);
      frames.push_back(ImageOf(frame));
    }
    OBEngineCreate(&engine);
    OBEngineCreateModel(engine, &model);
    ImagePtr picture = ImageOf(box);
    uint32_t id = 0;
    int32_t status = 0;
    OBLrnUpdateModel(engine, model, picture->GetHandle(), &id, &status);
    OBEngineAddModel(engine, model, 1);
  }
  ~Setup() {
    KObjectFree(engine);
    KObjectFree(model);
  }
};

// Made on first use, after the core has started, and freed before it stops.
std::unique_ptr<Setup> g_setup;

Setup& Shared() {
  if (!g_setup) g_setup.reset(new Setup());
  return *g_setup;
}

void BM_RecognizeDirect(benchmark::State& state) {
  Setup& s = Shared();
  if (s.frames.empty()) return state.SkipWithError("test data not found");
  OBEngine* engine = OBEngine::FromHandle(s.engine);
  size_t next = 0;
  for (auto _ : state) {
    KBool recognised = K_FALSE;
    engine->Recognize(s.frames[next++ % s.frames.size()].get(), nullptr, &recognised);
    benchmark::DoNotOptimize(recognised);
  }
}
BENCHMARK(BM_RecognizeDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RecognizeFlat(benchmark::State& state) {
  Setup& s = Shared();
  if (s.frames.empty()) return state.SkipWithError("test data not found");
  size_t next = 0;
  for (auto _ : state) {
    KBool recognised = K_FALSE;
    if (OBRecRecognize(s.engine, s.frames[next++ % s.frames.size()]->GetHandle(), &recognised) < 0)
      return state.SkipWithError("OBRecRecognize failed");
    benchmark::DoNotOptimize(recognised);
  }
}
BENCHMARK(BM_RecognizeFlat)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_setup.reset();
  KCoreUninitialize();
  return 0;
}

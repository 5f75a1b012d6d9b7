// OBRecRecognize through the flat function beside OBEngine::Recognize on the same
// engine, models and frames: the flat frame (clearing the last error, the checks,
// the image wrapper) must cost at most 2 % of a recognition.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchPictures.h"
#include "KLifecycle.h"
#include "OBEngineClass.h"
#include "OBLrn.h"
#include "OBRec.h"

using namespace Kestrel::Orbiscan::Internal;
using namespace EngineBench;

namespace {

// One engine with box.png learned under id 1, and the box turned on home.jpg.
struct Setup {
  HKObject engine = nullptr;
  HKObject model = nullptr;
  std::vector<ImagePtr> frames;

  Setup() {
    cv::setNumThreads(1);
    if (!HaveData()) return;
    for (const cv::Mat& frame : Frames()) frames.push_back(ImageOf(frame));
    OBEngineCreate(&engine);
    OBEngineCreateModel(engine, &model);
    ImagePtr picture = ImageOf(Gray("box.png"));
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

// Loading and saving model blobs (5 instances of 3000 keypoints each) beside memcpy
// of the same bytes, and one segmentation pass through the engine beside the bare
// ForegroundSegmenter on the same 640 x 480 frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KLifecycle.h"
#include "OBEngineClass.h"
#include "OBImageHandles.h"
#include "OBModelClass.h"
#include "OBOpenCv.h"

using namespace Kestrel::Orbiscan::Internal;
using Image = std::unique_ptr<Kestrel::Images::KImage>;

namespace {

// One iteration handles this many blobs, so a reported 50 ms means 0.5 ms per model.
constexpr int kModels = 100;
constexpr int kInstances = 5;
constexpr uint32_t kKeypoints = 3000;
constexpr int W = 640, H = 480;

// Frees an object through its handle with KObjectFree instead of delete. It takes the base class,
// so the same deleter serves models and engines.
struct FreeHandle {
  void operator()(Kestrel::KNativeObject* object) const { KObjectFree(object->GetHandle()); }
};
using ModelPtr = std::unique_ptr<OBModel, FreeHandle>;
using EnginePtr = std::unique_ptr<OBEngine, FreeHandle>;

// Makes a template of random keypoints without any picture. The generator is seeded, so the same
// seed gives the same template in every run and timings stay comparable.
FtrTemplateKMSF* KeypointTemplate(uint32_t seed) {
  FtrTemplateKMSF* t = new FtrTemplateKMSF();
  t->Allocate(kKeypoints, kKmsfDescriptorLength);
  cv::RNG rng(seed);
  for (uint32_t i = 0; i < kKeypoints; ++i) {
    t->X[i] = rng.uniform(0.0f, 640.0f);
    t->Y[i] = rng.uniform(0.0f, 480.0f);
    t->direction[i] = rng.uniform(0.0f, 6.28f);
    t->scale[i] = rng.uniform(1.0f, 8.0f);
  }
  // The cast keeps the low 8 bits of each 32-bit random number, which fills every descriptor byte.
  for (uint32_t i = 0; i < kKeypoints * kKmsfDescriptorLength; ++i) t->descriptors[i] = static_cast<uint8_t>(rng());
  return t;
}

// Builds the model directly from templates and outlines, so no learning is needed. The instance
// number is the seed, which makes the five templates differ.
ModelPtr LearnedModel() {
  ModelPtr model(new OBModel());
  for (int i = 0; i < kInstances; ++i) {
    OBShape* outline = new OBShape();
    const KPointD corners[] = {{100, 100}, {400, 110}, {390, 350}, {90, 340}};
    for (const KPointD& p : corners) outline->AddPoint(&p);
    model->AddInstance(KeypointTemplate(static_cast<uint32_t>(i)), nullptr, 0, outline, nullptr);
  }
  return model;
}

// Serializes one model into 100 separate buffers. The blobs come from the same model but lie at
// different addresses, so loading reads fresh memory instead of one cached buffer. The size is
// asked for first because Serialize writes into a buffer of the caller's.
std::vector<std::vector<uint8_t>> ModelBlobs() {
  const ModelPtr model = LearnedModel();
  uint32_t size = 0;
  model->GetSerializedSize(&size);
  std::vector<std::vector<uint8_t>> blobs(kModels, std::vector<uint8_t>(size));
  for (auto& blob : blobs) model->Serialize(blob.data(), size);
  return blobs;
}

void BM_ModelLoad(benchmark::State& state) {
  const auto blobs = ModelBlobs();
  // One model object takes all the blobs, so from the second load on, the time includes replacing
  // what it already holds.
  ModelPtr model(new OBModel());
  for (auto _ : state)
    for (const auto& blob : blobs) benchmark::DoNotOptimize(model->Deserialize(blob.data(), static_cast<uint32_t>(blob.size())));
  // Iterations times 100 times the blob size; all blobs have the same size, so the first stands
  // for the rest. The three model benchmarks count bytes this way, so their rates can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kModels * static_cast<int64_t>(blobs[0].size()));
}

void BM_ModelSave(benchmark::State& state) {
  const ModelPtr model = LearnedModel();
  uint32_t size = 0;
  model->GetSerializedSize(&size);
  std::vector<uint8_t> out(size);
  for (auto _ : state)
    for (int i = 0; i < kModels; ++i) benchmark::DoNotOptimize(model->Serialize(out.data(), size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kModels * size);
}

void BM_ModelBytesMemcpy(benchmark::State& state) {
  const auto blobs = ModelBlobs();
  std::vector<uint8_t> out(blobs[0].size());
  for (auto _ : state)
    for (const auto& blob : blobs) {
      std::memcpy(out.data(), blob.data(), blob.size());
      // A compiler barrier after each copy, since nothing here reads `out`.
      benchmark::ClobberMemory();
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kModels * static_cast<int64_t>(blobs[0].size()));
}

// Blurring the noise leaves smooth texture instead of independent pixels. The fixed seed gives
// both segmentation benchmarks the same scene.
cv::Mat Scene() {
  cv::Mat scene(H, W, CV_8UC3);
  cv::RNG(1).fill(scene, cv::RNG::UNIFORM, 40, 200);
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 3);
  return scene;
}

// `view` is a header over the image's own pixels. It already has the scene's size and type, so
// copyTo writes into the image and does not allocate a new buffer. The object covers 200 x 160 of
// 640 x 480 pixels, about 10 %, and the noise adds 0 to 3 per channel.
Image Frame(const cv::Mat& scene, bool object, int seed) {
  Image image = CreateImageWrapper(kpfRgb, W, H, 0, 0.0f, 0.0f);
  cv::Mat view = MatView(image.get());
  scene.copyTo(view);
  if (object) view(cv::Rect(200, 150, 200, 160)).setTo(cv::Scalar(210, 50, 40));
  cv::Mat noise(H, W, CV_8UC3);
  cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 4);
  view += noise;
  return image;
}

void BM_EngineSegment(benchmark::State& state) {
  EnginePtr engine(new OBEngine());
  engine->SetImageSize({W, H});
  const cv::Mat scene = Scene();
  Image empty = Frame(scene, false, 2), withObject = Frame(scene, true, 3);
  Kestrel::Images::KImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  int32_t more = 1, fg = 0;
  // The background is learned and a few empty frames are segmented before timing, so the loop
  // measures a running segmenter and not its start.
  for (int i = 0; i < 4; ++i) engine->LearnBackground(empty.get(), &background, &more);
  for (int i = 0; i < 3; ++i) engine->Segment(empty.get(), &mask, &background, &segmented, &fg);
  for (auto _ : state) {
    engine->Segment(withObject.get(), &mask, &background, &segmented, &fg);
    benchmark::DoNotOptimize(fg);
  }
}

// The same frames through a segmenter of its own, with work images made the same way.
void BM_BareSegment(benchmark::State& state) {
  ForegroundSegmenter seg;
  int32_t n3 = 0, n1 = 0;
  // Init reports how many three-channel and one-channel work images the segmenter needs; the
  // caller has to supply them.
  seg.Init(W, H, &n3, &n1);
  std::vector<Image> owned;
  std::vector<Kestrel::Images::KImage*> images3, images1;
  // `owned` keeps the images alive, while the two lists hold plain pointers for the calls. Growing
  // `owned` moves only the smart pointers, not the images, so the plain pointers stay valid.
  for (int i = 0; i < n3; ++i) owned.push_back(CreateImageWrapper(kpfRgb, W, H, 0, 0, 0)), images3.push_back(owned.back().get());
  for (int i = 0; i < n1; ++i)
    owned.push_back(CreateImageWrapper(kpfGrayscale, W, H, 0, 0, 0)), images1.push_back(owned.back().get());
  const cv::Mat scene = Scene();
  Image empty = Frame(scene, false, 2), withObject = Frame(scene, true, 3);
  int32_t fg = 0, more = 1;
  seg.LearnBackground(empty.get());
  // Three empty frames are run in mode 0 and three in mode 1; the timed loop then stays in mode 1.
  seg.SetMode(0);
  for (int i = 0; i < 3; ++i) seg.Segment(empty.get(), images3, images1, &fg, &more, false);
  seg.SetMode(1);
  for (int i = 0; i < 3; ++i) seg.Segment(empty.get(), images3, images1, &fg, &more, false);
  for (auto _ : state) {
    seg.Segment(withObject.get(), images3, images1, &fg, &more, false);
    benchmark::DoNotOptimize(fg);
  }
}

}  // namespace

BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelBytesMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSegment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSegment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The core must be running before a benchmark creates images, models or engines. Their owners
  // are local to the benchmark functions, so they are freed before the core stops.
  KCoreInitialize();
  cv::setNumThreads(1);  // one core, as the goals are stated
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

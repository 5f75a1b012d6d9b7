// The associative memory's two hot paths beside the nearest bare operations: a scan
// of a 640 x 480 picture for a few learned 80 x 80 patches beside normalised
// cross-correlation of the same patches at the same window scales, and loading a
// memory of 10,000 entries beside copying its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "AssocMemory.h"
#include "KLifecycle.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// The patch rectangles in ScanSetup reach x = 480 and y = 380, so the scene cannot be made smaller
// than that without moving them. Both constants also bound the list of window sizes.
constexpr int W = 640, H = 480;

cv::Mat Gray(const char* name) {
  cv::Mat m = cv::imread(std::string(KESTREL_TEST_DATA) + "/" + name, cv::IMREAD_GRAYSCALE);
  if (m.empty()) {  // without the shared data: a smooth random picture
    // 868 columns by 600 rows hold every rectangle cut below. The fixed seed makes each call
    // return the same picture, so in this case the patch meant to come from baboon.jpg also occurs
    // in the scene.
    m.create(600, 868, CV_8UC1);
    cv::RNG(7).fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(0, 0), 4);
  }
  return m;
}

struct ScanSetup {
  ScanSetup() {
    cv::Mat building = Gray("building.jpg");
    // The crop is limited to the picture's own size because a cv::Rect reaching outside the Mat
    // throws. A smaller picture is then stretched by the resize, so the scene is W x H either way.
    scene = building(cv::Rect(0, 0, std::min(W, building.cols), std::min(H, building.rows))).clone();
    cv::resize(scene, scene, cv::Size(W, H));
    cv::Mat baboon = Gray("baboon.jpg");
    const cv::Rect sources[] = {{100, 80, 80, 80}, {400, 300, 80, 80}, {250, 200, 80, 80}};
    for (const cv::Rect& r : sources) patches.push_back(scene(r).clone());
    patches.push_back(baboon(cv::Rect(220, 40, 80, 80)).clone());
    memory.Create(80, 80, 0);
    for (size_t i = 0; i < patches.size(); ++i) {
      // This copies only the Mat header and shares the pixels. The patch has to be the current
      // image before Write, which stores its whole 80 x 80 area under the values 1 to 4.
      cv::Mat patch = patches[i];
      memory.SetImage(&patch, nullptr);
      const int32_t value = static_cast<int32_t>(i + 1);
      memory.Write(0, 0, 80, 80, &value);
    }
    // Set after the last Write, so that the scan runs over the scene and not over the last patch.
    memory.SetImage(&scene, nullptr);
    // The window sizes the scan visits: 0.75, 1.0, 1.25 ... of 80 while they fit.
    for (int k = 0;; ++k) {
      // k = 0 gives 60, k = 1 gives 80, and each further step adds 20. k = 21 gives 480, which
      // still fits H, and k = 22 gives 500 and ends the loop, so there are 22 sizes.
      const int w = static_cast<int>(80 * (0.75 + 0.25 * k));
      if (w > W || w > H) break;
      scales.push_back(w);
    }
  }
  cv::Mat scene;
  std::vector<cv::Mat> patches;
  std::vector<int> scales;
  AssociativeMemory memory;
};

ScanSetup& Scan() {
  // Built on the first call and shared by both benchmarks. They call Scan before their timed
  // loops, so the learning is not measured.
  static ScanSetup s;
  return s;
}

void BM_ScanImage(benchmark::State& state) {
  ScanSetup& s = Scan();
  SimpleVector<AMScanResult> results;
  for (auto _ : state) {
    s.memory.ScanImage(&results);
    benchmark::DoNotOptimize(results.GetCount());
  }
  state.counters["hits"] = results.GetCount();
  state.counters["scales"] = static_cast<double>(s.scales.size());
}
BENCHMARK(BM_ScanImage)->Unit(benchmark::kMillisecond);

void BM_MatchTemplateSameScales(benchmark::State& state) {
  ScanSetup& s = Scan();
  std::vector<cv::Mat> templates;  // resized once: the scan's window sizes come free too
  for (const cv::Mat& p : s.patches)
    for (int w : s.scales) {
      // A new Mat for each size, because push_back shares the pixels instead of copying them. Four
      // patches at 22 sizes make 88 templates.
      cv::Mat t;
      cv::resize(p, t, cv::Size(w, w), 0, 0, cv::INTER_AREA);
      templates.push_back(t);
    }
  cv::Mat response;
  for (auto _ : state) {
    for (const cv::Mat& t : templates) {
      cv::matchTemplate(s.scene, t, response, cv::TM_CCOEFF_NORMED);
      benchmark::DoNotOptimize(response.data);
    }
  }
  state.counters["templates"] = static_cast<double>(templates.size());
}
BENCHMARK(BM_MatchTemplateSameScales)->Unit(benchmark::kMillisecond);

// A valid blob of exactly 10,000 entries: the root, 9 entries below it, 10 below
// each of those and 110 leaves below each of those, descriptors filled at random.
std::vector<uint8_t> TenThousandEntries() {
  AssociativeMemory shape;
  shape.Create(80, 80, 0);
  // The state is used only for the grid size of each level, so the descriptors written below have
  // the lengths a memory created with these arguments expects.
  const CvAssociativeMemory* st = shape.GetState();
  std::vector<uint8_t> blob;
  auto put = [&](uint64_t v, int n) {
    // Lowest byte first: put(110, 4) appends 6E 00 00 00.
    for (int i = 0; i < n; ++i) blob.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  std::mt19937 rng(1);
  uint64_t id = 0;
  // One record is 4 + 4 x 8 = 36 bytes followed by two bytes for each grid cell. The ids count up
  // from 1.
  auto record = [&](int level, uint32_t children) {
    put(children, 4);
    put(++id, 8);
    put(5, 8);
    put(1000 + rng() % 1000, 8);
    put(static_cast<uint64_t>(id % 7), 8);
    const int cells = st->GridX(level) * st->GridY(level);
    // The unsigned subtraction wraps, and the cast keeps the low 16 bits: a remainder of 0 becomes
    // 0x8001, which is -32767 as a signed value, and 65534 becomes 32767. The root's cells are all
    // zero.
    for (int c = 0; c < cells; ++c) put(level == 0 ? 0 : static_cast<uint16_t>(rng() % 65535 - 32767), 2);
  };
  // Room for the header, whose totals are known only after all records are written.
  blob.resize(44);
  uint32_t entries = 0, descriptorBytes = 0;
  auto count = [&](int level) {
    ++entries;
    descriptorBytes += 2 * st->GridX(level) * st->GridY(level);
  };
  record(0, 9);
  count(0);
  // Depth first: each record is followed at once by its children, and the child count given to
  // record must equal the turns of the loop below it. 1 + 9 + 90 + 9,900 makes 10,000.
  for (int a = 0; a < 9; ++a) {
    record(1, 10);
    count(1);
    for (int b = 0; b < 10; ++b) {
      record(2, 110);
      count(2);
      for (int c = 0; c < 110; ++c) {
        record(3, 0);
        count(3);
      }
    }
  }
  std::vector<uint8_t> header;
  auto head = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The size includes the 44 header bytes already reserved. The fields add up to 5 x 4 + 2 x 2 + 4
  // + 2 x 8 = 44, the length copied below.
  head(blob.size(), 4);
  head(80, 4);
  head(80, 4);
  head(4, 4);
  head(descriptorBytes, 4);
  head(3, 2);
  head(3, 2);
  head(entries, 4);
  head(id, 8);
  head(0, 8);
  std::memcpy(blob.data(), header.data(), 44);
  return blob;
}

void BM_Deserialize10000(benchmark::State& state) {
  const std::vector<uint8_t> blob = TenThousandEntries();
  // One memory serves all iterations, so from the second one on the load meets entries left by the
  // one before.
  AssociativeMemory memory;
  uint32_t used = 0;
  for (auto _ : state) {
    memory.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
    benchmark::DoNotOptimize(used);
  }
  state.counters["entries"] = memory.GetEntryCount();
  state.counters["bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_Deserialize10000)->Unit(benchmark::kMicrosecond);

// The first load of a memory: every entry allocated, and freed with the memory.
void BM_Deserialize10000IntoAFreshMemory(benchmark::State& state) {
  const std::vector<uint8_t> blob = TenThousandEntries();
  uint32_t used = 0;
  for (auto _ : state) {
    AssociativeMemory memory;
    memory.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_Deserialize10000IntoAFreshMemory)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const std::vector<uint8_t> blob = TenThousandEntries();
  std::vector<uint8_t> copy(blob.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), blob.data(), blob.size());
    benchmark::DoNotOptimize(copy.data());
    // Together with the escaped pointer this makes the compiler treat the copied bytes as read, so
    // it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  KCoreInitialize();
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

// WSQ encode and decode of an 800 x 750 fingerprint at 0.75 bits per pixel, stage by
// stage, beside JPEG 2000 with the fingerprint profile on the same picture, and our
// JPEG 2000 against OpenJPEG's own command-line tools.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KCore.h"
#include "KJpeg2000.h"
#include "KMemory.h"
#include "KWsq.h"
#include "RunFolder.h"
#include "WsqCodestream.h"
#include "WsqQuantize.h"
#include "WsqTransform.h"

namespace {

// Times in-memory codec calls, single codec stages and external commands, all fed from one 800 x
// 750 grey picture that Fingerprint() builds on first use and then keeps. Inputs that a benchmark
// needs ready, such as encoded files, contexts and wavelet trees, are prepared before its state
// loop, so they stay out of the measured time. Buffers and images that the library hands back are
// released in each pass. The command-line runs exchange files through the folder that ToolFolder()
// fills once, and one of our own decode benchmarks reads its input from there too.
const int kWidth = 800, kHeight = 750;

// The decoded reference fingerprint when the test data is there, else ridges.
const std::vector<uint8_t>& Fingerprint() {
  // The static is initialised by the lambda on the first call only; later calls return the same
  // vector, so pointers into it stay valid for the whole run.
  static std::vector<uint8_t> pixels = [] {
    KCoreInitialize();
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
    std::string path = std::string(KESTREL_TEST_DATA) + "/fp-1.wsq";
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which leads to the drawn ridges below.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    uint8_t* decoded = nullptr;
    int w = 0, h = 0;
    if (!file.empty() && Kestrel::Wsq::WsqDecodeMemory(&decoded, &w, &h, nullptr, nullptr, nullptr, file.data(),
                                                       static_cast<int32_t>(file.size())) >= 0) {
      // The modulo fits a decoded picture of any size to the fixed frame: a smaller one repeats
      // (with w = 500, column 620 reads column 120), a larger one is cropped to its top left part.
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) p[static_cast<size_t>(y) * kWidth + x] = decoded[(y % h) * w + (x % w)];
      KFree(decoded);
    } else {
      // Concentric rings around the centre (400, 375), one ridge about every 19 pixels (2 pi x 3).
      // The values run from 28 to 228, so the cast to a byte cannot overflow.
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
          p[static_cast<size_t>(y) * kWidth + x] =
              static_cast<uint8_t>(128 + 100 * std::sin(std::hypot(x - 400.0, y - 375.0) / 3));
    }
    return p;
  }();
  return pixels;
}

std::vector<uint8_t> EncodedWsq() {
  uint8_t* out = nullptr;
  int32_t length = 0;
  Kestrel::Wsq::WsqEncodeMemory(&out, &length, 0.75f, Fingerprint().data(), kWidth, kHeight, 8, 500, nullptr);
  // Copied into a vector so that the library's buffer can go back through KFree here and callers
  // own plain memory.
  std::vector<uint8_t> file(out, out + length);
  KFree(out);
  return file;
}

void WsqEncode(benchmark::State& state) {
  for (auto _ : state) {
    uint8_t* out = nullptr;
    int32_t length = 0;
    Kestrel::Wsq::WsqEncodeMemory(&out, &length, 0.75f, Fingerprint().data(), kWidth, kHeight, 8, 500, nullptr);
    benchmark::DoNotOptimize(out);
    KFree(out);
  }
  // Counts raw pixels, 600,000 bytes a pass, not compressed bytes, so encode and decode throughput
  // can be compared directly.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(WsqEncode)->Unit(benchmark::kMillisecond);

void WsqDecode(benchmark::State& state) {
  std::vector<uint8_t> file = EncodedWsq();
  for (auto _ : state) {
    uint8_t* pixels = nullptr;
    int w, h;
    Kestrel::Wsq::WsqDecodeMemory(&pixels, &w, &h, nullptr, nullptr, nullptr, file.data(),
                                  static_cast<int32_t>(file.size()));
    KFree(pixels);
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(WsqDecode)->Unit(benchmark::kMillisecond);

// Encoder stages: normalisation and analysis, then bit allocation and quantisation.
void WsqStageForwardTransform(benchmark::State& state) {
  using namespace Kestrel::Wsq;
  WsqContext* c = WsqContextCreate();
  WsqBuildTrees(c->wavelet, kTreeNodes, c->subbands, kSubbands, kWidth, kHeight);
  std::vector<float> image(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    float m, r;
    // The transform works in place and leaves coefficients in image, so each pass must refill it
    // from the pixels; the time of this step is part of the result.
    WsqNormalizeImage(image.data(), &m, &r, Fingerprint().data(), image.size());
    WsqForwardTransform(image.data(), kWidth, kHeight, c->wavelet, kTreeNodes, c->analysisHigh, 7, c->analysisLow, 9);
  }
  WsqContextFree(c);
}
BENCHMARK(WsqStageForwardTransform)->Unit(benchmark::kMillisecond);

void WsqStageQuantize(benchmark::State& state) {
  using namespace Kestrel::Wsq;
  WsqContext* c = WsqContextCreate();
  WsqBuildTrees(c->wavelet, kTreeNodes, c->subbands, kSubbands, kWidth, kHeight);
  std::vector<float> image(static_cast<size_t>(kWidth) * kHeight);
  float m, r;
  WsqNormalizeImage(image.data(), &m, &r, Fingerprint().data(), image.size());
  // Run once before the loop: the coefficients it leaves in image are the input of the quantiser,
  // and its time is not counted.
  WsqForwardTransform(image.data(), kWidth, kHeight, c->wavelet, kTreeNodes, c->analysisHigh, 7, c->analysisLow, 9);
  c->quant.bitRate = 0.75f;
  for (auto _ : state) {
    // Measuring comes first because both calls share c->quant, which carries the statistics over
    // to the quantiser.
    WsqMeasureVariances(c->quant, c->subbands, kSubbands, image.data(), kWidth, kHeight);
    int16_t* indices = nullptr;
    int32_t count = 0;
    WsqQuantizeSubbands(&indices, &count, c->quant, c->subbands, kSubbands, image.data(), kWidth, kHeight);
    KFree(indices);
  }
  WsqContextFree(c);
}
BENCHMARK(WsqStageQuantize)->Unit(benchmark::kMillisecond);

void WsqStageInverseTransform(benchmark::State& state) {
  using namespace Kestrel::Wsq;
  WsqContext* c = WsqContextCreate();
  WsqBuildTrees(c->wavelet, kTreeNodes, c->subbands, kSubbands, kWidth, kHeight);
  // 4 * 2 - 1 is 7, so the filter lengths 9 and 7 agree with those given to the forward transform.
  WsqSetSynthesisFilters(c->transform, kAnalysisLowHalf, 9, kAnalysisHighHalf, 4 * 2 - 1);
  // A flat 0.5 serves as coefficients, so this stage needs neither the picture nor a forward pass.
  std::vector<float> image(static_cast<size_t>(kWidth) * kHeight, 0.5f);
  for (auto _ : state)
    WsqInverseTransform(image.data(), kWidth, kHeight, c->wavelet, kTreeNodes, c->transform);
  WsqContextFree(c);
}
BENCHMARK(WsqStageInverseTransform)->Unit(benchmark::kMillisecond);

HKImage FingerprintImage() {
  HKImage image = nullptr;
  // Rows are packed at one byte per pixel, so the stride equals the width. The caller releases the
  // image with KObjectFree.
  KImageCreateFromData(kpfGrayscale, kWidth, kHeight, kWidth, 1000, 1000, kWidth, Fingerprint().data(), &image);
  return image;
}

void Jpeg2000FingerprintEncode(benchmark::State& state) {
  HKImage image = FingerprintImage();
  for (auto _ : state) {
    void* buffer = nullptr;
    uint32_t length = 0;
    Jpeg2000SaveImageToMemoryWithProfile(image, K_JPEG2000_PROFILE_FINGERPRINT_1000PPI, &buffer, &length);
    KFree(buffer);
  }
  KObjectFree(image);
}
BENCHMARK(Jpeg2000FingerprintEncode)->Unit(benchmark::kMillisecond);

void Jpeg2000FingerprintDecode(benchmark::State& state) {
  HKImage image = FingerprintImage();
  void* buffer = nullptr;
  uint32_t length = 0;
  // Encoded once, outside the loop, so that only decoding is timed.
  Jpeg2000SaveImageToMemoryWithProfile(image, K_JPEG2000_PROFILE_FINGERPRINT_1000PPI, &buffer, &length);
  for (auto _ : state) {
    HKImage back = nullptr;
    Jpeg2000LoadImageFromMemory(buffer, length, &back);
    KObjectFree(back);
  }
  KFree(buffer);
  KObjectFree(image);
}
BENCHMARK(Jpeg2000FingerprintDecode)->Unit(benchmark::kMillisecond);

// OpenJPEG's own tools on the same picture, timed as whole commands (process start
// and file I/O included, so the ratio favours them slightly less than it seems).
void RunTool(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    // Wall-clock time is taken by hand because the work happens in a child process, whose CPU time
    // is not charged to this one.
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      // A failed command is reported as an error instead of a misleadingly short time; the break
      // is needed because SkipWithError does not leave the loop itself.
      state.SkipWithError("OpenJPEG tool failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

std::string ToolFolder() {
  static std::string folder = [] {
    const std::string& dir = Kestrel::Bench::RunFolder();
    std::ofstream pgm(dir + "/fp.pgm", std::ios::binary);
    // Binary PGM: a text header with the size and the maximum value 255, then one raw byte per
    // pixel.
    pgm << "P5\n" << kWidth << " " << kHeight << "\n255\n";
    pgm.write(reinterpret_cast<const char*>(Fingerprint().data()), static_cast<std::streamsize>(Fingerprint().size()));
    // Closing flushes the stream; otherwise the tool started next could read a truncated picture.
    pgm.close();
    // Ratio 10 aims at about 60,000 bytes for the 600,000 pixels. Both decode benchmarks that use
    // fp.jp2 therefore work on the same file.
    std::system(("opj_compress -i " + dir + "/fp.pgm -o " + dir + "/fp.jp2 -r 10 >/dev/null 2>&1").c_str());
    return dir;
  }();
  return folder;
}

void OpjCompress(benchmark::State& state) {
  // ToolFolder() runs while the arguments are built, before any timing starts. Writing to out.jp2
  // leaves fp.jp2 untouched for the decoders.
  RunTool(state, "opj_compress -i " + ToolFolder() + "/fp.pgm -o " + ToolFolder() + "/out.jp2 -r 10 >/dev/null 2>&1");
}
BENCHMARK(OpjCompress)->UseManualTime()->Unit(benchmark::kMillisecond);

void OpjDecompress(benchmark::State& state) {
  RunTool(state, "opj_decompress -i " + ToolFolder() + "/fp.jp2 -o " + ToolFolder() + "/out.pgm >/dev/null 2>&1");
}
BENCHMARK(OpjDecompress)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ours with the same options as the tool (default profile: 5/3 wavelet, 6 levels, rate 10).
void Jpeg2000DefaultEncode(benchmark::State& state) {
  HKImage image = FingerprintImage();
  for (auto _ : state) {
    void* buffer = nullptr;
    uint32_t length = 0;
    Jpeg2000SaveImageToMemoryWithRate(image, 10.0f, &buffer, &length);
    KFree(buffer);
  }
  KObjectFree(image);
}
BENCHMARK(Jpeg2000DefaultEncode)->Unit(benchmark::kMillisecond);

void Jpeg2000DefaultDecode(benchmark::State& state) {
  // The file is read into memory before the loop, so unlike the tool's time this one holds no file
  // access.
  std::ifstream in(ToolFolder() + "/fp.jp2", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    HKImage back = nullptr;
    Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back);
    KObjectFree(back);
  }
}
BENCHMARK(Jpeg2000DefaultDecode)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global; the
// BENCHMARK lines have registered their functions before main runs.
BENCHMARK_MAIN();

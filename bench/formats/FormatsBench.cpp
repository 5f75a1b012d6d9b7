// The format modules against the bare libraries on the same data in the same run.
// Results are in RESULTS.md beside this file.
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "KBmp.h"
#include "KCore.h"
#include "KPng.h"
#include "KTiff.h"
#include "RunFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 2048 x 2048 RGB picture: a photograph scaled up when the shared data is there
// (smooth areas and detail, as real pictures have), else a synthetic one.
const cv::Mat& Picture() {
  // Made on the first call and kept, so every benchmark here works on the same pixels.
  static cv::Mat rgb = [] {
    cv::Mat bgr = cv::imread(std::string(KESTREL_TEST_DATA) + "/baboon.jpg", cv::IMREAD_COLOR);
    cv::Mat big;
    if (!bgr.empty()) {
      cv::resize(bgr, big, cv::Size(2048, 2048), 0, 0, cv::INTER_CUBIC);
    } else {
      big.create(2048, 2048, CV_8UC3);
      // Noise of 0 to 63 plus a ramp that reaches at most 127 in each channel, as 2047 / 16 = 127,
      // gives at most 190, so no value saturates.
      cv::randu(big, 0, 64);
      for (int y = 0; y < big.rows; y++)
        for (int x = 0; x < big.cols; x++) big.at<cv::Vec3b>(y, x) += cv::Vec3b(x / 16, y / 16, (x + y) / 32);
    }
    cv::Mat out;
    cv::cvtColor(big, out, cv::COLOR_BGR2RGB);
    return out;
  }();
  return rgb;
}

// The caller owns the returned handle and releases it with KObjectFree.
HKImage PictureImage() {
  const cv::Mat& m = Picture();
  HKImage h = nullptr;
  KImageCreate(kpfRgb, (uint32_t)m.cols, (uint32_t)m.rows, 0, 0.0f, 0.0f, &h);
  KImage* image = (KImage*)h;
  // Copied row by row because the image's Stride may be larger than the 2048 x 3 = 6,144 bytes of
  // pixels in a row.
  for (int y = 0; y < m.rows; y++) std::memcpy((uint8_t*)image->Planes[0] + (size_t)y * image->Stride, m.ptr(y), m.cols * 3);
  return h;
}

// All three PNG decoders read this one file, so they are compared on identical compressed data.
const Bytes& PngFile() {
  static Bytes file = [] {
    HKImage h = PictureImage();
    void* buffer = nullptr;
    uint32_t length = 0;
    PngSaveImageToMemoryWithCompressionLevel(h, 6, &buffer, &length);
    // The bytes are copied into the vector before the buffer goes back through KFree.
    Bytes out((uint8_t*)buffer, (uint8_t*)buffer + length);
    KFree(buffer);
    KObjectFree(h);
    return out;
  }();
  return file;
}

void PngDecodeKestrel(benchmark::State& state) {
  const Bytes& file = PngFile();
  for (auto _ : state) {
    HKImage h = nullptr;
    if (PngLoadImageFromMemory(file.data(), (uint32_t)file.size(), &h) < 0) {
      state.SkipWithError("decode failed");
      // SkipWithError does not leave the loop by itself, so the break is needed here and in the
      // other benchmarks.
      break;
    }
    // Freed inside the loop, so each timed pass includes making and releasing an image. The libpng
    // run below instead keeps one pixel buffer for all passes.
    KObjectFree(h);
  }
}

void PngDecodeLibpng(benchmark::State& state) {
  const Bytes& file = PngFile();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    png_image image;
    // libpng requires the structure to be zeroed and its version set before the read begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError("libpng could not read the header");
      break;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 2048 x 2048 x 3 = 12,582,912 bytes here.
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError("libpng failed");
      break;
    }
  }
}

void PngDecodeOpenCV(benchmark::State& state) {
  const Bytes& file = PngFile();
  // A one-row Mat around the file's bytes without a copy; the static vector behind it outlives the
  // loop.
  cv::Mat encoded(1, (int)file.size(), CV_8U, (void*)file.data());
  for (auto _ : state) {
    cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
      state.SkipWithError("OpenCV could not decode");
      break;
    }
  }
}

void PngEncodeKestrel(benchmark::State& state) {
  HKImage h = PictureImage();
  for (auto _ : state) {
    void* buffer = nullptr;
    uint32_t length = 0;
    KResult result = PngSaveImageToMemoryWithCompressionLevel(h, 6, &buffer, &length);
    // Freed before the result is looked at, so the break does not pass over it.
    KFree(buffer);
    if (result < 0) {
      state.SkipWithError("encode failed");
      break;
    }
  }
  KObjectFree(h);
}

void PngEncodeLibpng(benchmark::State& state) {
  const cv::Mat& m = Picture();
  // Four bytes per pixel plus 64 KB is 16,842,752 bytes, well above the 12,582,912 of raw RGB,
  // which leaves room for data that does not compress.
  std::vector<uint8_t> out(m.total() * 4 + 65536);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)m.cols;
    image.height = (png_uint_32)m.rows;
    image.format = PNG_FORMAT_RGB;
    // Reset on every pass, because libpng takes the capacity from this variable and overwrites it
    // with the number of bytes written.
    png_alloc_size_t size = out.size();
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, m.data, (png_int_32)m.step, nullptr)) {
      state.SkipWithError("libpng failed");
      break;
    }
  }
}

void PngEncodeOpenCV(benchmark::State& state) {
  const cv::Mat& m = Picture();
  std::vector<uchar> out;
  for (auto _ : state) {
    // Level 6, the same as given to the Kestrel encoder.
    if (!cv::imencode(".png", m, out, {cv::IMWRITE_PNG_COMPRESSION, 6})) {
      state.SkipWithError("OpenCV could not encode");
      break;
    }
  }
}

// Skips the benchmark when its file could not be written; true when the file is there.
bool FileWritten(benchmark::State& state, const std::string& path) {
  if (path.empty()) state.SkipWithError("the file to read could not be written");
  return !path.empty();
}

// An LZW file with the horizontal predictor, 16 rows per strip, written by libtiff
// into this run's own folder; "" when libtiff could not write it.
const std::string& LzwFile() {
  // The file is written once per process. A failure is remembered too, as the empty path, and is
  // not tried again.
  static std::string path = [] {
    std::string p = Kestrel::Bench::RunFolder() + "/lzw.tif";
    const cv::Mat& m = Picture();
    TIFF* t = TIFFOpen(p.c_str(), "w");
    if (!t) return std::string();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, m.cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, m.rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
    // 2048 rows make 128 strips of 16 x 6,144 = 98,304 bytes each when decoded.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    bool written = true;
    // Rows go in order from the top, and the first failed row ends the loop.
    for (int y = 0; written && y < m.rows; y++) written = TIFFWriteScanline(t, (void*)m.ptr(y), (uint32_t)y, 0) == 1;
    // TIFFClose returns nothing, so the flush is what makes a failure to write the last strip or
    // the directory visible.
    written = written && TIFFFlush(t) == 1;
    TIFFClose(t);
    return written ? p : std::string();
  }();
  return path;
}

// Decodes every strip of the file with libtiff, as a program using it would: false
// when the file does not open, a strip does not decode, or the strips do not hold
// `bytes` bytes of pixels (a damaged directory would otherwise size the buffer and
// the reads).
bool LibtiffReadStrips(const std::string& path, size_t bytes, std::vector<uint8_t>& pixels) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  tmsize_t strip = TIFFStripSize(t);
  uint32_t strips = TIFFNumberOfStrips(t);
  // The strip size is tested first because it is the divisor. The division rounds up, so a short
  // last strip counts as one: 12,582,912 bytes in strips of 98,304 need exactly 128.
  bool ok = strip > 0 && strips == (bytes + (size_t)strip - 1) / (size_t)strip;
  if (ok) pixels.resize((size_t)strip * strips);
  // Each strip is decoded to its own place in the buffer, and a negative return stops the loop.
  // Failures are kept in ok rather than returned at once, so the file is closed on every path.
  for (uint32_t s = 0; ok && s < strips; s++)
    ok = TIFFReadEncodedStrip(t, s, pixels.data() + (size_t)s * strip, strip) >= 0;
  TIFFClose(t);
  return ok;
}

void TiffLzwKestrel(benchmark::State& state) {
  const std::string& path = LzwFile();
  if (!FileWritten(state, path)) return;
  for (auto _ : state) {
    HKImage h = nullptr;
    if (TiffLoadImageFromFileA(path.c_str(), &h) < 0) {
      state.SkipWithError("decode failed");
      break;
    }
    KObjectFree(h);
  }
}

void TiffLzwLibtiff(benchmark::State& state) {
  const std::string& path = LzwFile();
  if (!FileWritten(state, path)) return;
  // The handler belongs to the whole process, so libtiff's warnings stay off for whatever runs
  // afterwards.
  TIFFSetWarningHandler(nullptr);
  // The expected size comes from the picture and not from the file, which is what lets
  // LibtiffReadStrips check the file against it.
  const size_t bytes = Picture().total() * Picture().elemSize();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!LibtiffReadStrips(path, bytes, pixels)) {
      state.SkipWithError("libtiff could not read the file");
      break;
    }
  }
}

// A 24-bit BMP written by OpenCV into this run's own folder; "" when it could not be written.
const std::string& BmpFile() {
  static std::string path = [] {
    std::string p = Kestrel::Bench::RunFolder() + "/picture.bmp";
    cv::Mat bgr;
    // imwrite expects blue first, while Picture holds red first.
    cv::cvtColor(Picture(), bgr, cv::COLOR_RGB2BGR);
    return cv::imwrite(p, bgr) ? p : std::string();
  }();
  return path;
}

void BmpKestrel(benchmark::State& state) {
  const std::string& path = BmpFile();
  if (!FileWritten(state, path)) return;
  for (auto _ : state) {
    HKImage h = nullptr;
    if (BmpLoadImageFromFileA(path.c_str(), &h) < 0) {
      state.SkipWithError("decode failed");
      break;
    }
    KObjectFree(h);
  }
}

void BmpOpenCV(benchmark::State& state) {
  const std::string& path = BmpFile();
  if (!FileWritten(state, path)) return;
  for (auto _ : state) {
    // The path is opened again on each pass, as in BmpKestrel, so both timings include reading the
    // file.
    cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
      state.SkipWithError("OpenCV could not read the file");
      break;
    }
  }
}

}  // namespace

BENCHMARK(PngDecodeKestrel)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeKestrel)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffLzwKestrel)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffLzwLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpKestrel)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpOpenCV)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The core is started before any benchmark can create an image. The function-local caches hold
  // bytes, paths and a cv::Mat rather than image handles, so they can be destroyed after the core
  // has been shut down.
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

// Baseline JPEG through the module against TurboJPEG and cv::imdecode, lossless JPEG
// through the module against FFmpeg's ljpeg codec. Pictures: a photograph of the
// shared data scaled up (bicubic), so the content is natural.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "KCore.h"
#include "KImage.h"
#include "KJpeg.h"
#include "KMemory.h"

namespace {

// Times JPEG encoding and decoding through the module and through TurboJPEG, OpenCV and FFmpeg, on
// one photograph scaled up. Picture loads and scales it, ImageOf makes a library image of the same
// pixels, and Save compresses that into a Block. The results sit in function statics that are
// built on first use and shared by later benchmarks, so a benchmark must leave them unchanged and
// fetch them before its timed loop. The data directory comes from the environment if set there,
// else from the compiled-in path.
std::string DataFile(const char* name) {
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_TEST_DATA) + "/" + name;
}

// The photograph as gray or RGB (R first), width x height.
cv::Mat Picture(int width, int height, bool colour) {
  cv::Mat photo = cv::imread(DataFile("building.jpg"), colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
  // A photograph that cannot be read gives an empty Mat; resizing it would throw.
  if (photo.empty()) return cv::Mat();
  cv::Mat big;
  cv::resize(photo, big, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  // imread delivers colour as BGR, while the module and TJPF_RGB work on R first.
  if (colour) cv::cvtColor(big, big, cv::COLOR_BGR2RGB);
  return big;
}

// Anything but three channels is taken as gray. The Mat's step goes along as the stride, so padded
// rows would be read correctly.
HKImage ImageOf(const cv::Mat& m) {
  HKImage h = nullptr;
  KImageCreateFromData(m.channels() == 3 ? kpfRgb : kpfGrayscale, (uint32_t)m.cols, (uint32_t)m.rows, 0, 0, 0,
                       (uint32_t)m.step, m.data, &h);
  return h;
}

// Owns one compressed file, released with KFree. Copying a Block would free the same memory twice.
struct Block {
  void* Data = nullptr;
  uint32_t Length = 0;
  ~Block() { KFree(Data); }
};

// Frees the previous result first, so one Block can serve a whole loop. Data is cleared so the
// freed pointer is not left behind. In the encode benchmarks this free falls within the timing, as
// tjFree does on the TurboJPEG side.
void Save(HKImage h, JpegOptions options, Block* out) {
  KFree(out->Data);
  out->Data = nullptr;
  if (JpegSaveImageToMemoryEx(h, &options, &out->Data, &out->Length) < 0) std::abort();
}

// ---- Baseline --------------------------------------------------------------------

struct Lossy {
  // Members are built in this order, and Image reads Rgb, so Rgb must stay first. The picture
  // takes 4000 * 3000 * 3 = 36,000,000 bytes.
  cv::Mat Rgb = Picture(4000, 3000, true);
  HKImage Image = ImageOf(Rgb);
  Block File;
  // 75 is also the quality passed to tjCompress2, so both encoders work at the same setting.
  Lossy() { Save(Image, JpegOptions{K_FALSE, 75}, &File); }
};
Lossy& LossyData() {
  // Built on the first call only; repeated calls of a benchmark function reuse it.
  static Lossy data;
  return data;
}

void BM_LossyDecode_Module(benchmark::State& state) {
  Lossy& d = LossyData();
  for (auto _ : state) {
    HKImage h = nullptr;
    if (JpegLoadImageFromMemory(d.File.Data, d.File.Length, &h) < 0) std::abort();
    KObjectFree(h);
  }
}

void BM_LossyDecode_TurboJpeg(benchmark::State& state) {
  Lossy& d = LossyData();
  tjhandle tj = tjInitDecompress();
  // Allocated and zeroed once, so decoding here writes into pages that are already present.
  std::vector<uint8_t> out((size_t)d.Rgb.cols * d.Rgb.rows * 3);
  for (auto _ : state)
    if (tjDecompress2(tj, (const unsigned char*)d.File.Data, d.File.Length, out.data(), d.Rgb.cols, 0,
                      d.Rgb.rows, TJPF_RGB, 0) != 0)
      std::abort();
  tjDestroy(tj);
}

// A load hands out a new image, whose fresh pages the decoder fills: the same for
// TurboJPEG writing into a new buffer each time.
void BM_LossyDecode_TurboJpegNewBuffer(benchmark::State& state) {
  Lossy& d = LossyData();
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    // Taken and freed on each pass, so the cost of obtaining memory counts, as it does for a
    // module load.
    unsigned char* out = tjAlloc(d.Rgb.cols * d.Rgb.rows * 3);
    if (tjDecompress2(tj, (const unsigned char*)d.File.Data, d.File.Length, out, d.Rgb.cols, 0, d.Rgb.rows,
                      TJPF_RGB, 0) != 0)
      std::abort();
    tjFree(out);
  }
  tjDestroy(tj);
}

void BM_LossyDecode_OpenCv(benchmark::State& state) {
  Lossy& d = LossyData();
  // A one-row header over the file's bytes without a copy; the static data outlives it.
  cv::Mat buffer(1, (int)d.File.Length, CV_8U, d.File.Data);
  // Each call returns a new Mat in BGR order, released at the end of the statement.
  for (auto _ : state) benchmark::DoNotOptimize(cv::imdecode(buffer, cv::IMREAD_COLOR));
}

void BM_LossyEncode_Module(benchmark::State& state) {
  Lossy& d = LossyData();
  Block out;
  for (auto _ : state) Save(d.Image, JpegOptions{K_FALSE, 75}, &out);
}

void BM_LossyEncode_TurboJpeg(benchmark::State& state) {
  Lossy& d = LossyData();
  tjhandle tj = tjInitCompress();
  for (auto _ : state) {
    // A null pointer makes tjCompress2 allocate the output itself, which must then go back through
    // tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, d.Rgb.data, d.Rgb.cols, (int)d.Rgb.step, d.Rgb.rows, TJPF_RGB, &out, &size, TJSAMP_420, 75,
                    0) != 0)
      std::abort();
    tjFree(out);
  }
  tjDestroy(tj);
}

// ---- Lossless ----------------------------------------------------------------------

struct Lossless {
  // Must be declared before Image: initialisation follows the declaration order, and ImageOf reads
  // Pixels.
  cv::Mat Pixels;
  HKImage Image;
  Block File;
  Lossless(int width, int height, bool colour) : Pixels(Picture(width, height, colour)), Image(ImageOf(Pixels)) {
    Save(Image, JpegOptions{K_TRUE, 75}, &File);
  }
};
Lossless& Gray() {
  // 4096 * 4096 is 16,777,216 bytes, close to the 18,000,000 of the 3000 x 2000 RGB picture.
  static Lossless data(4096, 4096, false);
  return data;
}
Lossless& Rgb() {
  static Lossless data(3000, 2000, true);
  return data;
}
Lossless& Of(const benchmark::State& state) { return state.range(0) ? Rgb() : Gray(); }

void BM_LosslessEncode_Module(benchmark::State& state) {
  Lossless& d = Of(state);
  Block out;
  for (auto _ : state) Save(d.Image, JpegOptions{K_TRUE, 75}, &out);
  // Every pass encodes the same picture, so the last length stands for all of them.
  state.counters["bytes"] = out.Length;
}

void BM_LosslessDecode_Module(benchmark::State& state) {
  Lossless& d = Of(state);
  for (auto _ : state) {
    HKImage h = nullptr;
    if (JpegLoadImageFromMemory(d.File.Data, d.File.Length, &h) < 0) std::abort();
    KObjectFree(h);
  }
}

// FFmpeg's ljpeg encoder takes no gray input: gray goes in as the luma of yuvj420p
// (constant chroma of a quarter size each), RGB as bgr24. Predictor 1 is its default.
struct FfmpegLossless {
  AVCodecContext* Encoder = nullptr;
  AVFrame* Frame = av_frame_alloc();
  AVPacket* Packet = av_packet_alloc();
  // Hold the pixels that Frame's plane pointers refer to, so they must live as long as encoding
  // goes on. Gray luma is not copied: there Frame points into the caller's Mat, which must outlive
  // this object.
  std::vector<uint8_t> Bgr, Chroma;

  explicit FfmpegLossless(const cv::Mat& m) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_LJPEG);
    Encoder = avcodec_alloc_context3(codec);
    Encoder->width = m.cols;
    Encoder->height = m.rows;
    // FFmpeg wants a time base to open the encoder; the measurements do not depend on its value.
    Encoder->time_base = AVRational{1, 25};
    // One thread, so the figure is the work of a single core.
    Encoder->thread_count = 1;
    Encoder->pix_fmt = m.channels() == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUVJ420P;
    av_opt_set_int(Encoder->priv_data, "pred", 1, 0);
    if (avcodec_open2(Encoder, codec, nullptr) < 0) std::abort();
    Frame->width = m.cols;
    Frame->height = m.rows;
    Frame->format = Encoder->pix_fmt;
    if (m.channels() == 3) {
      cv::Mat bgr;
      cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
      // cvtColor has just allocated bgr, so its rows are contiguous and total() * 3 covers them.
      // The copy is needed because bgr ends with this block.
      Bgr.assign(bgr.data, bgr.data + bgr.total() * 3);
      Frame->data[0] = Bgr.data();
      Frame->linesize[0] = m.cols * 3;
    } else {
      // Half sizes are rounded up: 4096 gives 2048 x 2048 samples. 128 is neutral chroma, and one
      // buffer serves both planes because their content is equal.
      Chroma.assign((size_t)((m.cols + 1) / 2) * ((m.rows + 1) / 2), 128);
      Frame->data[0] = m.data;
      Frame->linesize[0] = (int)m.step;
      Frame->data[1] = Frame->data[2] = Chroma.data();
      Frame->linesize[1] = Frame->linesize[2] = (m.cols + 1) / 2;
    }
  }
  ~FfmpegLossless() {
    avcodec_free_context(&Encoder);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
  }
  // One picture; the packet holds the file.
  void Encode() {
    // Gives each picture a later timestamp than the one before. One frame in must yield one packet
    // out at once; anything else aborts.
    Frame->pts++;
    if (avcodec_send_frame(Encoder, Frame) < 0 || avcodec_receive_packet(Encoder, Packet) < 0) std::abort();
  }
};

void BM_LosslessEncode_Ffmpeg(benchmark::State& state) {
  FfmpegLossless f(Of(state).Pixels);
  for (auto _ : state) {
    f.Encode();
    // Read before the unref below, which resets the packet.
    state.counters["bytes"] = f.Packet->size;
    av_packet_unref(f.Packet);
  }
}

void BM_LosslessDecode_Ffmpeg(benchmark::State& state) {
  FfmpegLossless f(Of(state).Pixels);
  // One packet is made outside the timing and decoded again on every pass; sending it leaves the
  // caller's reference in place.
  f.Encode();
  // FFmpeg reads lossless JPEG with its MJPEG decoder.
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  // Besides keeping to one core, this avoids the delay of frame threading: each packet must return
  // its frame at once or the loop aborts.
  decoder->thread_count = 1;
  if (avcodec_open2(decoder, codec, nullptr) < 0) std::abort();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    if (avcodec_send_packet(decoder, f.Packet) < 0 || avcodec_receive_frame(decoder, frame) < 0) std::abort();
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
}

}  // namespace

BENCHMARK(BM_LossyDecode_Module)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyDecode_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyDecode_TurboJpegNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyDecode_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyEncode_Module)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyEncode_TurboJpeg)->Unit(benchmark::kMillisecond);
// Argument 0: 4096 x 4096 gray; 1: 3000 x 2000 RGB.
BENCHMARK(BM_LosslessEncode_Module)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessEncode_Ffmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessDecode_Module)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessDecode_Ffmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Opening, sequential reading, random frame access and writing, each beside its
// peer: FFmpeg's own decode, alone or with RGB conversion (the ffmpeg command line),
// and OpenCV's VideoCapture over the same files. The videos are made at start-up by ffmpeg
// from its testsrc2 pattern (moving, detailed content) as H.264 in MP4.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <opencv2/videoio.hpp>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KVideo.h"
#include "RunFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// name -> file, made once.
std::string Video(const std::string& name, int width, int height, int frames) {
  static std::map<std::string, std::string> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  std::string path = Kestrel::Bench::RunFolder() + "/" + name + ".mp4";
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                    std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                    " -c:v libx264 -pix_fmt yuv420p -bf 2 " + path;
  if (system(cmd.c_str()) != 0) fprintf(stderr, "ffmpeg failed: %s\n", cmd.c_str());
  made[name] = path;
  return path;
}

// The sequential files by height: 4:3 up to 640x480 (160x120, 320x240, ...),
// 16:9 above (1280x720, 1920x1080), 250 frames unless told; a caller of
// ReaderOpen waits for its decode of the whole file.
std::string Sequential(int height, int frames = 250) {
  const int width = height <= 480 ? height * 4 / 3 : height * 16 / 9;
  const std::string name = "seq" + std::to_string(width) + (frames == 250 ? "" : "_" + std::to_string(frames));
  return Video(name, width, height, frames);
}

// The file of a benchmark whose arguments are {height, frames}.
std::string SequentialOf(const benchmark::State& state) {
  return Sequential((int)state.range(0), (int)state.range(1));
}

// The position and size of every packet of the file's video stream, in file order.
std::vector<std::pair<long, long>> VideoPackets(const std::string& path) {
  std::vector<std::pair<long, long>> packets;
  std::istringstream lines(Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " +
                                 path));
  for (std::string line; std::getline(lines, line);) {
    long size = 0, pos = 0;
    if (sscanf(line.c_str(), "%ld,%ld", &size, &pos) == 2) packets.emplace_back(pos, size);
  }
  return packets;
}

// A copy of the file with 64 bytes overwritten in the middle of its middle packet
// of video, as a damaged recording has it.
std::string DamagedCopy(const std::string& path) {
  const std::string copy = path + ".damaged.mp4";
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  const std::vector<std::pair<long, long>> packets = VideoPackets(copy);  // position, size
  if (packets.empty()) return copy;
  const auto [pos, size] = packets[packets.size() / 2];
  std::mt19937 random(61);
  std::string garbage(64, '\0');
  for (char& c : garbage) c = (char)(random() & 0xFF);
  std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(pos + size / 2);
  file.write(garbage.data(), (std::streamsize)garbage.size());
  return copy;
}

// Every frame in order, again and again, the open and the rewinds left out.
void ReadEveryFrame(benchmark::State& state, const std::string& path) {
  HKVideoReader reader = nullptr;
  if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
  int32_t count = 0;
  KVideoReaderGetFrameCount(reader, &count);
  int64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      HKImage frame = nullptr;
      if (KVideoReaderReadFrame(reader, &frame) < 0) break;
      KObjectFree(frame);
      ++frames;
    }
    state.PauseTiming();
    KVideoReaderRewind(reader);
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  KObjectFree(reader);
}

void ReaderSequential(benchmark::State& state) { ReadEveryFrame(state, Sequential((int)state.range(0))); }

// The 1000-frame 720p file as it is (0) and with one packet damaged (1), which the
// decoder conceals on one thread in its stretch and reads on threads elsewhere.
void ReaderSequentialDamaged(benchmark::State& state) {
  const std::string path = Sequential(720, 1000);
  ReadEveryFrame(state, state.range(0) ? DamagedCopy(path) : path);
}

// Opening decodes the file once (frame count and keyframe table), beside
// FfmpegDecode of the same file on the same cores.
void ReaderOpen(benchmark::State& state) {
  std::string path = SequentialOf(state);
  for (auto _ : state) {
    HKVideoReader reader = nullptr;
    if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
    KObjectFree(reader);
  }
}

// What a caller waits for from the name to the last frame: the open with its
// counting pass, then every frame; ffmpeg's figure below holds its own opening too.
void ReaderOpenAndSequential(benchmark::State& state) {
  std::string path = SequentialOf(state);
  int64_t frames = 0;
  for (auto _ : state) {
    HKVideoReader reader = nullptr;
    if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
    HKImage frame = nullptr;
    while (KVideoReaderReadFrame(reader, &frame) >= 0) {
      KObjectFree(frame);
      ++frames;
    }
    KObjectFree(reader);
  }
  state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

// Times each iteration by ffmpeg's own wall time (`-benchmark`'s rtime) for a run
// with these arguments, as it reports it; false when it reports none.
bool TimeFfmpeg(benchmark::State& state, const std::string& arguments) {
  for (auto _ : state) {
    std::string out = Shell("ffmpeg -nostdin -benchmark " + arguments + " 2>&1");
    size_t at = out.find("rtime=");
    if (at == std::string::npos) {
      state.SkipWithError("no ffmpeg benchmark line");
      return false;
    }
    state.SetIterationTime(atof(out.c_str() + at + 6));
  }
  return true;
}

// ffmpeg's wall time for decoding and converting to packed RGB.
void FfmpegSequential(benchmark::State& state) {
  const std::string path = Sequential((int)state.range(0));
  if (!TimeFfmpeg(state, "-i " + path + " -f rawvideo -pix_fmt rgb24 -y /dev/null")) return;
  state.counters["fps"] = benchmark::Counter(250.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// ffmpeg's wall time for decoding the whole file and nothing else (-f null): what
// the reader's open does, on the cores the benchmark runs on.
void TimeFfmpegDecode(benchmark::State& state, const std::string& options, const std::string& path) {
  TimeFfmpeg(state, options + " -i " + path + " -f null -");
}

void FfmpegDecode(benchmark::State& state) { TimeFfmpegDecode(state, "", SequentialOf(state)); }

void OpenCvSequential(benchmark::State& state) {
  std::string path = Sequential((int)state.range(0));
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) return state.SkipWithError("OpenCV cannot open");
  cv::Mat frame;
  int64_t frames = 0;
  for (auto _ : state) {
    while (capture.read(frame)) ++frames;
    state.PauseTiming();
    capture.set(cv::CAP_PROP_POS_FRAMES, 0);
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

// The random-access files: 640x480, 500 frames, B-frames, by GOP and container.
struct SeekFile {
  const char* label;
  const char* options;
};
const SeekFile kSeekFiles[] = {
    {"h264_mp4_gop12", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -f mp4"},
    {"h264_mp4_gop250", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 250 -keyint_min 250 -sc_threshold 0 -f mp4"},
    {"mpeg4_avi_gop12", "-c:v mpeg4 -q:v 4 -bf 2 -g 12 -f avi"},
    {"mpeg2_ps_gop12", "-c:v mpeg2video -q:v 4 -bf 2 -g 12 -f mpeg"},
};

std::string SeekVideo(benchmark::State& state) {
  const SeekFile& f = kSeekFiles[state.range(0)];
  state.SetLabel(f.label);
  static std::map<std::string, std::string> made;
  auto it = made.find(f.label);
  if (it != made.end()) return it->second;
  std::string path = Kestrel::Bench::RunFolder() + "/" + f.label;
  std::string cmd = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 500 ") +
                    f.options + " " + path;
  if (system(cmd.c_str()) != 0) fprintf(stderr, "ffmpeg failed: %s\n", cmd.c_str());
  made[f.label] = path;
  return path;
}

// A frame's content, to tell whether a seek landed where it was asked to.
uint64_t Hash(const uint8_t* rows, int width, int height, size_t stride) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width * 3; x += 5) h = (h ^ rows[(size_t)y * stride + x]) * 1099511628211ull;
  return h;
}

uint64_t Hash(const cv::Mat& m) { return Hash(m.ptr<uint8_t>(0), m.cols, m.rows, m.step); }

uint64_t Hash(HKImage image) {
  const KImage* k = reinterpret_cast<const KImage*>(image);
  return Hash(static_cast<const uint8_t*>(k->Planes[0]), (int)k->Width, (int)k->Height, k->Stride);
}

std::vector<int> RandomTargets(int count) {
  std::mt19937 random(42);
  std::vector<int> targets(256);
  for (int& t : targets) t = (int)(random() % count);
  return targets;
}

// Times GetFrame at random frames from `first` on, beside the frames read in order
// (truth): exact% says how many were the same.
void TimeRandomFrames(benchmark::State& state, HKVideoReader reader, const std::vector<uint64_t>& truth, int first) {
  std::vector<int> targets = RandomTargets((int)truth.size() - first);
  size_t k = 0;
  int64_t seeks = 0, exact = 0;
  for (auto _ : state) {
    const int target = first + targets[k++ % targets.size()];
    HKImage frame = nullptr;
    if (KVideoReaderGetFrame(reader, target, &frame) < 0) return state.SkipWithError("seek");
    state.PauseTiming();
    ++seeks;
    exact += Hash(frame) == truth[target];
    KObjectFree(frame);
    state.ResumeTiming();
  }
  state.counters["exact%"] = seeks ? 100.0 * (double)exact / (double)seeks : 0;
}

void ReaderRandom(benchmark::State& state) {
  std::string path = SeekVideo(state);
  HKVideoReader reader = nullptr;
  if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
  std::vector<uint64_t> truth;
  for (HKImage frame = nullptr; KVideoReaderReadFrame(reader, &frame) == K_OK; KObjectFree(frame))
    truth.push_back(Hash(frame));
  TimeRandomFrames(state, reader, truth, 0);
  KObjectFree(reader);
}

// 1000 frames at 1280x720 (H.264, GOP 25, B-frames), damaged by kind:
// "ts_drops" (MPEG-TS) one 188-byte transport packet in 397 dropped from the middle
// on, as a lossy link delivers it; "mp4_packets" (MP4) 64 bytes overwritten in the
// middle of the packet in the middle of each GOP of the second half; "ts_burst"
// (MPEG-TS) the same drops in one short burst, from a tenth to an eighth of the
// file, so that most of the file after the damage is clean; "ts_two_bursts" that
// burst and a second as long from 0.85 on; "ts_sparse" five bursts of an eightieth
// of the file, a fifth apart from a tenth on.
struct DamageKind {
  const char* label;
  bool mp4;
  std::vector<std::pair<double, double>> drops;  // the shares of the file's transport packets dropped in (MPEG-TS)
};
const DamageKind kDamageKinds[] = {
    {"ts_drops", false, {{0.5, 1.0}}},
    {"mp4_packets", true, {}},
    {"ts_burst", false, {{0.10, 0.125}}},
    {"ts_two_bursts", false, {{0.10, 0.125}, {0.85, 0.875}}},
    {"ts_sparse", false, {{0.1, 0.1125}, {0.3, 0.3125}, {0.5, 0.5125}, {0.7, 0.7125}, {0.9, 0.9125}}},
};

std::string DamagedCopyOf(const std::string& whole, const DamageKind& kind) {
  std::ifstream in(whole, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (kind.mp4) {
    const std::vector<std::pair<long, long>> packets = VideoPackets(whole);  // position, size
    std::mt19937 random(61);
    for (size_t p = packets.size() / 2 + 12; p < packets.size(); p += 25)
      for (long b = 0; b < 64 && b < packets[p].second; ++b)
        data[(size_t)(packets[p].first + packets[p].second / 2 + b)] = (char)(random() & 0xFF);
    return data;
  }
  const size_t packets = data.size() / 188;
  auto dropped = [&](size_t i) {
    for (const auto& [from, to] : kind.drops) {
      const size_t first = (size_t)((double)packets * from), last = (size_t)((double)packets * to);
      if (i >= first && i < last && (i - first) % 397 == 0) return true;
    }
    return false;
  };
  std::string damaged;
  for (size_t i = 0; i < packets; ++i)
    if (!dropped(i)) damaged.append(data, i * 188, 188);
  return damaged;
}

std::string DamagedFile(const DamageKind& kind) {
  const std::string whole = Kestrel::Bench::RunFolder() + "/damage720" + (kind.mp4 ? ".mp4" : ".ts");
  const std::string path = whole + "." + kind.label + (kind.mp4 ? ".mp4" : ".ts");
  static std::map<std::string, std::string> made;
  if (made.count(path)) return path;
  if (!fs::exists(whole)) {
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 1000 "
                            "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 " + whole;
    if (system(cmd.c_str()) != 0) fprintf(stderr, "ffmpeg failed: %s\n", cmd.c_str());
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << DamagedCopyOf(whole, kind);
  made[path] = path;
  return path;
}

// {kind, reader}: each GetFrame goes to a random frame of the second half, beside the
// frames read in order (exact%), which come from the reader that seeks (0) or from
// another one, so that the seeking one starts just opened (1).
void ReaderRandomInDamage(benchmark::State& state) {
  const DamageKind& kind = kDamageKinds[state.range(0)];
  const std::string path = DamagedFile(kind);
  state.SetLabel(std::string(kind.label) + (state.range(1) ? "_fresh" : "_read"));
  HKVideoReader reader = nullptr, reading = nullptr;
  if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
  if (state.range(1) && KVideoReaderCreateA(path.c_str(), &reading) < 0) return state.SkipWithError("cannot open");
  std::vector<uint64_t> truth;
  for (HKImage frame = nullptr; KVideoReaderReadFrame(reading ? reading : reader, &frame) == K_OK; KObjectFree(frame))
    truth.push_back(Hash(frame));
  KObjectFree(reading);
  TimeRandomFrames(state, reader, truth, (int)truth.size() / 2);
  KObjectFree(reader);
}

// Opening the damaged files: the count on threads up to the damage, and the count
// again on one thread, decoding whole pictures from a little before the damage to
// record their digests; beside FfmpegDecodeInDamage.
void ReaderOpenInDamage(benchmark::State& state) {
  const DamageKind& kind = kDamageKinds[state.range(0)];
  const std::string path = DamagedFile(kind);
  state.SetLabel(kind.label);
  for (auto _ : state) {
    HKVideoReader reader = nullptr;
    if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
    KObjectFree(reader);
  }
}

// FFmpeg's whole decode of a damaged file on its threads ({kind, 0}) and on one
// thread ({kind, 1}), whose pictures the reader gives.
void FfmpegDecodeInDamage(benchmark::State& state) {
  const DamageKind& kind = kDamageKinds[state.range(0)];
  state.SetLabel(std::string(kind.label) + (state.range(1) ? "_one_thread" : "_threads"));
  TimeFfmpegDecode(state, state.range(1) ? "-threads 1" : "", DamagedFile(kind));
}

// A file cut to half while the reader has it open (MJPEG in AVI, 160 x 120, as
// many frames as the argument): each GetFrame of a frame beyond the cut, which
// once decoded from every earlier keyframe up to the cut.
void ReaderPastTheCut(benchmark::State& state) {
  const int frames = (int)state.range(0);
  const std::string path = Kestrel::Bench::RunFolder() + "/cut" + std::to_string(frames) + ".avi";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " +
                          std::to_string(frames) + " -vf noise=alls=30:allf=t -c:v mjpeg -q:v 1 " + path;
  if (system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  HKVideoReader reader = nullptr;
  if (KVideoReaderCreateA(path.c_str(), &reader) < 0) return state.SkipWithError("cannot open");
  fs::resize_file(path, fs::file_size(path) / 2);
  int k = 0;
  for (auto _ : state) {
    HKImage frame = nullptr;
    if (KVideoReaderGetFrame(reader, frames - 1 - k++ % (frames / 4), &frame) != K_E_END_OF_STREAM)
      return state.SkipWithError("a frame beyond the cut came");
  }
  KObjectFree(reader);
}

void OpenCvRandom(benchmark::State& state) {
  std::string path = SeekVideo(state);
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) return state.SkipWithError("OpenCV cannot open");
  std::vector<uint64_t> truth;
  cv::Mat frame;
  while (capture.read(frame)) truth.push_back(Hash(frame));
  std::vector<int> targets = RandomTargets((int)truth.size());
  size_t k = 0;
  int64_t seeks = 0, exact = 0;
  for (auto _ : state) {
    int target = targets[k++ % targets.size()];
    capture.set(cv::CAP_PROP_POS_FRAMES, target);
    bool got = capture.read(frame);
    state.PauseTiming();
    ++seeks;
    exact += got && Hash(frame) == truth[target];
    state.ResumeTiming();
  }
  state.counters["exact%"] = seeks ? 100.0 * (double)exact / (double)seeks : 0;
  state.counters["frames"] = (double)truth.size();
}

void WriterFrames(benchmark::State& state, const char* extension) {
  const int width = 640, height = 480;
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  std::mt19937 random(5);
  std::vector<HKImage> frames(25);
  for (size_t f = 0; f < frames.size(); ++f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgb[((size_t)y * width + x) * 3];
        p[0] = (uint8_t)(x + 4 * f);
        p[1] = (uint8_t)(y * 2 + f);
        p[2] = (uint8_t)((x ^ y) + (random() & 15));
      }
    KImageCreateFromData(kpfRgb, width, height, 0, 0, 0, 3 * width, rgb.data(), &frames[f]);
  }
  std::string path = Kestrel::Bench::RunFolder() + "/written" + extension;
  HKVideoWriter writer = nullptr;
  if (KVideoWriterCreateA(path.c_str(), width, height, 25, nullptr, &writer) < 0)
    return state.SkipWithError("cannot create");
  int64_t written = 0;
  for (auto _ : state) {
    if (KVideoWriterWriteFrame(writer, frames[written % frames.size()]) < 0) return state.SkipWithError("write");
    ++written;
  }
  KObjectFree(writer);  // the drain is part of the cost, but short beside the frames
  state.counters["fps"] = benchmark::Counter((double)written, benchmark::Counter::kIsRate);
  for (HKImage f : frames) KObjectFree(f);
}

}  // namespace

BENCHMARK(ReaderSequential)->Arg(480)->Arg(720)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(FfmpegSequential)->Arg(480)->Arg(720)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(OpenCvSequential)->Arg(480)->Arg(720)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
// {height, frames}: 250 frames at each size, a longer 720p file, and small
// pictures in long files (8,000 and 40,000 frames of 160x120), whose decoder
// runs one thread.
void OpenSizes(benchmark::internal::Benchmark* b) {
  b->Args({480, 250})->Args({720, 250})->Args({1080, 250})->Args({720, 1000})->Args({120, 8000})->Args({120, 40000});
}
// {height, frames}: the sizes about where frame threads begin to pay, each some
// 2,000 frames, by which the decoder's threads are chosen.
void ThreadedSizes(benchmark::internal::Benchmark* b) {
  b->Args({120, 2000})->Args({180, 2000})->Args({240, 2000})->Args({360, 2000})->Args({480, 2000});
}
BENCHMARK(ReaderSequentialDamaged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(ReaderOpen)->Apply(OpenSizes)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(FfmpegDecode)->Apply(OpenSizes)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();
BENCHMARK(ReaderOpenAndSequential)->Apply(OpenSizes)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(ReaderOpen)->Name("ReaderOpenBySize")->Apply(ThreadedSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegDecode)->Name("FfmpegDecodeBySize")->Apply(ThreadedSizes)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ReaderRandom)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReaderRandomInDamage)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReaderOpenInDamage)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegDecodeInDamage)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ReaderPastTheCut)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OpenCvRandom)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriterFrames, avi_mpeg4, ".avi")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriterFrames, mp4_h264, ".mp4")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

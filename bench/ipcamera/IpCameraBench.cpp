// VcdPixord through the device manager: time from CameraStartCapturing to the first
// frame, then frames/s and processor time per frame of a CameraGetFrame loop, for
// H.264 and JPEG at 640x480, 30 fps from GStreamer's RTSP server; ffmpeg reads the
// same mounts for comparison.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "KCamera.h"
#include "CameraMan.h"
#include "KCore.h"
#include "KImage.h"
#include "ModuleDirectory.h"
#include "FfmpegReference.h"
#include "PeerProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Measures a live RTSP stream read through the camera driver, and the same stream read by ffmpeg.
// Server starts the RTSP server as a child process and learns its port; Setup then writes the
// camera's URL and the driver into a temporary directory and points the module search there. Only
// after that may Capture start the device manager, wait for a first frame and count frames for
// kSeconds. Both benchmarks report their own measured time to the library.
constexpr int kSeconds = 20;
// Picked by the benchmark argument. The slash is part of the URL; the label skips it with mount +
// 1, so "/h264" shows as "h264".
const char* const kMounts[] = {"/h264", "/jpeg"};

// User plus system time of all threads in this process; RUSAGE_SELF leaves out child processes
// such as the RTSP server.
double ProcessCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Server {
  RtpTest::PeerProcess Process{{"/usr/bin/python3", RTSP_TEST_SERVER, "--pattern", "ball"}};
  int Port = 0;
  Server() {
    // Expects a first line such as "PORT 8554", whose digits start at offset 5. With any other
    // line Port stays 0, which the callers take as a failed start.
    std::string line = Process.NextLine();
    if (line.rfind("PORT ", 0) == 0) Port = atoi(line.c_str() + 5);
  }
  std::string Url(const char* mount) const { return "rtsp://127.0.0.1:" + std::to_string(Port) + mount; }
};

// A directory holding only VcdPixord, and a working directory with its camera list.
struct Setup {
  // The process id keeps the directories of simultaneous runs apart.
  std::string Root = fs::temp_directory_path() / ("ipcamera_bench_" + std::to_string(getpid()));
  std::string OldCwd = fs::current_path();
  explicit Setup(const std::string& url) {
    fs::create_directories(Root + "/Vcd");
    fs::copy_file(PIXORD_DRIVER, Root + "/Vcd/VcdPixord.so", fs::copy_options::overwrite_existing);
    // chmod sets exact modes whatever the umask is.
    chmod((Root + "/Vcd").c_str(), 0755);
    chmod((Root + "/Vcd/VcdPixord.so").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the list is written out before
    // anything reads it.
    std::ofstream(Root + "/VcdPixordIpCameras.ini") << url << "\n";
    chmod((Root + "/VcdPixordIpCameras.ini").c_str(), 0644);
    fs::current_path(Root);
    Kestrel::Devices::SetModuleDirectoryOverride(Root);
  }
  ~Setup() {
    Kestrel::Devices::SetModuleDirectoryOverride("");
    // Leaves Root before it is deleted, so the process does not stay in a removed directory.
    fs::current_path(OldCwd);
    fs::remove_all(Root);
  }
};

void Capture(benchmark::State& state) {
  const char* mount = kMounts[state.range(0)];
  state.SetLabel(mount + 1);
  Server server;
  if (!server.Port) {
    state.SkipWithError("GStreamer's RTSP server did not start");
    return;
  }
  Setup setup(server.Url(mount));
  for (auto _ : state) {
    if (CameraManInitialize() < 0) {
      state.SkipWithError("the device manager did not start");
      return;
    }
    HKObject camera = nullptr;
    CameraManGetCamera(0, &camera);
    // Taken before CameraStartCapturing, so first_frame_s includes the time to start the stream.
    auto start = Clock::now();
    if (!camera || CameraStartCapturing(camera) < 0) {
      state.SkipWithError("the camera did not start");
      CameraManUninitialize();
      return;
    }
    // The wait below gives up after ten seconds, and the run then goes on to the counting loop.
    HKObject image = nullptr;
    while (!image && Clock::now() - start < std::chrono::seconds(10)) CameraGetFrame(camera, &image);
    double firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
    KObjectFree(image);
    long frames = 0;
    double cpuStart = ProcessCpuSeconds();
    auto loopStart = Clock::now();
    auto end = loopStart + std::chrono::seconds(kSeconds);
    while (Clock::now() < end) {
      image = nullptr;
      if (CameraGetFrame(camera, &image) < 0) break;
      // A successful call may bring no image, so only delivered ones count; a negative result ends
      // the loop early.
      if (image) frames++;
      KObjectFree(image);
    }
    // Measured rather than assumed to be kSeconds, because the last call can run past the end and
    // an error can cut the loop short.
    double seconds = std::chrono::duration<double>(Clock::now() - loopStart).count();
    double cpu = ProcessCpuSeconds() - cpuStart;
    CameraStopCapturing(camera);
    CameraManUninitialize();
    state.SetIterationTime(seconds);
    state.counters["first_frame_s"] = firstFrame;
    state.counters["frames"] = (double)frames;
    state.counters["fps"] = frames / seconds;
    // Seconds to milliseconds per frame: 1.2 s over 600 frames gives 2. Without frames it reports
    // 0 instead of dividing by zero.
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000 / frames : 0;
  }
}

// ffmpeg reading the same mount for the same time: processor time per frame from
// -benchmark's utime and stime.
void Ffmpeg(benchmark::State& state) {
  const char* mount = kMounts[state.range(0)];
  state.SetLabel(mount + 1);
  Server server;
  if (!server.Port) {
    state.SkipWithError("GStreamer's RTSP server did not start");
    return;
  }
  for (auto _ : state) {
    RtpTest::FfmpegFigures ffmpeg = RtpTest::ReadWithFfmpeg(server.Url(mount), kSeconds);
    if (ffmpeg.Hung) {
      state.SkipWithError("ffmpeg did not end by itself: the server stalled");
      return;
    }
    // Without a positive time from ffmpeg, 1 is reported as the iteration time and fps becomes 0.
    state.SetIterationTime(ffmpeg.Seconds > 0 ? ffmpeg.Seconds : 1);
    state.counters["frames"] = (double)ffmpeg.Frames;
    state.counters["fps"] = ffmpeg.Seconds > 0 ? ffmpeg.Frames / ffmpeg.Seconds : 0;
    state.counters["cpu_ms_per_frame"] = ffmpeg.CpuMsPerFrame;
  }
}

}  // namespace

// One iteration, since a pass already lasts a fixed time; manual time leaves start-up and the wait
// for the first frame out of the result.
BENCHMARK(Capture)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Ffmpeg)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

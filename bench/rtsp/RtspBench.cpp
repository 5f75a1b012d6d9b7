// Live H.264 sessions from GStreamer's RTSP server on loopback (30 fps, 20 s each):
// frames per second, lost packets (sequence gaps), processor time per frame of both
// the receiving and the capture thread, and latency from the marker packet's
// hand-over to the finished RGB image. ffmpeg reads the same server for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "KCore.h"
#include "KObject.h"
#include "FfmpegReference.h"
#include "PeerProcess.h"
#include "RtpDecoders.h"
#include "RtpReceiver.h"
#include "RtspSession.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kSeconds = 20;

// Counts the calling thread's processor time alone, so two readings give a usable difference only
// when both come from one thread; time spent blocked adds nothing.
int64_t ThreadCpuNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Owns the server process for one benchmark function and learns its port from the first line it
// prints. Port stays 0 when that line is something else, which Started turns into a skipped run.
struct Server {
  RtpTest::PeerProcess Process;
  int Port = 0;
  explicit Server(int width, int height)
      : Process({"/usr/bin/python3", RTSP_TEST_SERVER, "--timeout", "60", "--pattern", "ball", "--width",
                 std::to_string(width), "--height", std::to_string(height)}) {
    std::string line = Process.NextLine();
    if (line.rfind("PORT ", 0) == 0) Port = atoi(line.c_str() + 5);
  }
  bool Started(benchmark::State& state) const {
    if (!Port) state.SkipWithError("GStreamer's RTSP server did not start");
    return Port != 0;
  }
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(Port) + "/h264"; }
};

// Height 480 gives 640x480 and any other height is 1280 wide, so a height with a different width
// needs its own case here.
int WidthFor(int height) { return height == 480 ? 640 : 1280; }

void Session(benchmark::State& state) {
  int height = (int)state.range(0);
  Server server(WidthFor(height), height);
  if (!server.Started(state)) return;
  for (auto _ : state) {
    RtspSession* s = nullptr;
    // The session opens first because the receiver and decoder are built from its ports, payload
    // type and Fmtp. Play comes after both, so the stream is asked for only once they are there to
    // take it.
    if (RtspSessionOpen(server.Url().c_str(), 0, &s) != 0) {
      state.SkipWithError("session did not open");
      return;
    }
    RtpReceiver* r = nullptr;
    H264Decoder* d = nullptr;
    RtpReceiverCreateEx(server.Url().c_str(), s->ClientPort, s->PayloadType, s->ServerRtpPort, &r);
    H264DecoderCreate(s->Fmtp, &d);
    RtspPlay(s, nullptr);
    HKObject image = nullptr;
    int64_t frames = 0, lost = 0, packets = 0;
    int lastSequence = -1;
    std::vector<double> latencyMs;
    int64_t cpuStart = ThreadCpuNs();
    auto start = Clock::now(), end = start + std::chrono::seconds(kSeconds);
    auto nextKeepAlive = start + std::chrono::seconds(10);
    // The clock is checked between calls only, so the last one can run past the end; the rates
    // therefore divide by the measured seconds, not by kSeconds.
    while (Clock::now() < end) {
      RtpPacketHeader* p = nullptr;
      KResult n = RtpReceiverGetPacket(r, &p);
      if (n <= 0) continue;
      ++packets;
      // The 16-bit cast keeps the gap right across the wrap: 10 then 13 gives 2, and 65535 then 0
      // gives 0. The starting -1 spares the first packet, which has no predecessor.
      if (lastSequence >= 0) lost += (uint16_t)(p->SequenceNumber - lastSequence - 1);
      lastSequence = p->SequenceNumber;
      bool marker = (p->MarkerPayloadType & 0x80) != 0;
      auto handedOver = Clock::now();
      int32_t got = 0;
      H264DepacketizeAndDecode(d, p, (uint32_t)n, &image, &got);
      free(p);
      if (got) {
        ++frames;
        // Images completed by a packet without the marker bit count as frames but give no latency
        // sample.
        if (marker) latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - handedOver).count());
      }
      if (Clock::now() >= nextKeepAlive) {
        RtspOptions(s, nullptr);
        nextKeepAlive += std::chrono::seconds(10);
      }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int64_t captureCpu = ThreadCpuNs() - cpuStart;
    RtpReceiverStats stats{};
    // The receiver's figures must be taken before it is freed; likewise the teardown needs the
    // session, which is freed after it.
    RtpReceiverGetStats(r, &stats);
    RtspTeardown(s, nullptr);
    RtpReceiverFree(r);
    H264DecoderFree(d);
    RtspSessionFree(s);
    KObjectFree(image);
    std::sort(latencyMs.begin(), latencyMs.end());
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames / seconds;
    state.counters["frames"] = (double)frames;
    state.counters["packets"] = (double)packets;
    state.counters["lost_packets"] = (double)lost;
    // Nanoseconds over 1e6 are milliseconds: 1.2 s from both threads over 600 frames gives 2 ms a
    // frame.
    state.counters["cpu_ms_per_frame"] = frames ? (captureCpu + stats.ThreadCpuNs) / 1e6 / frames : 0;
    state.counters["receiver_cpu_ms_per_frame"] = frames ? stats.ThreadCpuNs / 1e6 / frames : 0;
    // Indexes into the sorted samples: with 600 of them the median is item 300 and the 95th
    // percentile item 570.
    state.counters["median_latency_ms"] = latencyMs.empty() ? 0 : latencyMs[latencyMs.size() / 2];
    state.counters["p95_latency_ms"] = latencyMs.empty() ? 0 : latencyMs[latencyMs.size() * 95 / 100];
  }
}

// ffmpeg's own reading of the same server for the same time: its processor time per
// frame from -benchmark's utime and stime.
void Ffmpeg(benchmark::State& state) {
  int height = (int)state.range(0);
  Server server(WidthFor(height), height);
  if (!server.Started(state)) return;
  for (auto _ : state) {
    RtpTest::FfmpegFigures ffmpeg = RtpTest::ReadWithFfmpeg(server.Url(), kSeconds);
    if (ffmpeg.Hung) {
      state.SkipWithError("ffmpeg did not end by itself: the server stalled");
      return;
    }
    state.SetIterationTime(ffmpeg.Seconds > 0 ? ffmpeg.Seconds : 1);
    state.counters["frames"] = (double)ffmpeg.Frames;
    state.counters["fps"] = ffmpeg.Seconds > 0 ? ffmpeg.Frames / ffmpeg.Seconds : 0;
    state.counters["cpu_ms_per_frame"] = ffmpeg.CpuMsPerFrame;
  }
}

}  // namespace

// One iteration per height, since each already lasts kSeconds; the reported time is what
// SetIterationTime was given.
BENCHMARK(Session)->Arg(480)->Arg(720)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Ffmpeg)->Arg(480)->Arg(720)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

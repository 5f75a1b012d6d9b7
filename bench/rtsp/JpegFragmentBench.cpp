// RTP/JPEG packets of 100 bytes, each a new frame, with their fragment at offset 0 or
// far out (8,000,000), through the JPEG depacketiser as the capture thread feeds it:
// processor time per packet, and what that makes of a peer sending 500 packets a
// second for 20 s. The frame's header claims 640x480 (a far offset lies beyond any
// scan of that size) or the largest size a header can give (2040x2040, whose scan
// may reach the image bound, so the far fragment is kept). The same packets then go
// over loopback at 500 a second for 4 s through the RTP receiver to the capture
// thread: the processor time of both threads, scaled to 20 s.
#include <benchmark/benchmark.h>

#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "KCore.h"
#include "LoopbackSocket.h"
#include "RtpDecoders.h"
#include "RtpReceiver.h"

namespace {

// A packet as the receiver hands it on (header in host order): RTP header, RTP/JPEG
// main header and scan data, 100 bytes in all.
std::vector<uint32_t> Packet(uint32_t offset, int width8, int height8, uint32_t timestamp) {
  std::vector<uint32_t> storage(25, 0);
  RtpPacketHeader h = {0x80, 26, (uint16_t)timestamp, timestamp, 0x1234};
  memcpy(storage.data(), &h, sizeof h);
  uint8_t* p = (uint8_t*)storage.data() + sizeof h;
  const uint8_t head[8] = {0, (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, 1, 50,
                           (uint8_t)width8, (uint8_t)height8};
  memcpy(p, head, sizeof head);
  memset(p + sizeof head, 0x22, 100 - sizeof h - sizeof head);
  return storage;
}

void FragmentOfANewFrame(benchmark::State& state) {
  uint32_t offset = (uint32_t)state.range(0);
  int width8 = (int)state.range(1), height8 = (int)state.range(2);
  JpegRtpDecoder* d = nullptr;
  if (JpegRtpDecoderCreate(&d) != 0) {
    state.SkipWithError("no MJPEG decoder");
    return;
  }
  HKObject image = nullptr;
  uint32_t timestamp = 0;
  for (auto _ : state) {
    std::vector<uint32_t> p = Packet(offset, width8, height8, timestamp += 3000);
    int32_t got = 0;
    benchmark::DoNotOptimize(JpegRtpDepacketizeAndDecode(d, (const RtpPacketHeader*)p.data(), 100, &image, &got));
  }
  JpegRtpDecoderFree(d);
  KObjectFree(image);
  state.counters["cpu_per_20s_at_500_per_s"] =
      benchmark::Counter((double)state.iterations() / (500 * 20), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same packet as it goes over the network.
std::vector<uint8_t> Datagram(uint32_t offset, int width8, int height8, uint16_t sequence, uint32_t timestamp) {
  std::vector<uint8_t> d(100, 0x22);
  const uint8_t head[20] = {0x80, 26, (uint8_t)(sequence >> 8), (uint8_t)sequence, (uint8_t)(timestamp >> 24),
                            (uint8_t)(timestamp >> 16), (uint8_t)(timestamp >> 8), (uint8_t)timestamp, 0, 0, 0x12,
                            0x34, 0, (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, 1, 50,
                            (uint8_t)width8, (uint8_t)height8};
  memcpy(d.data(), head, sizeof head);
  return d;
}

int64_t ThreadCpuNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void LivePeerAt500PerSecond(benchmark::State& state) {
  const int kPackets = 2000;  // 4 s
  uint32_t offset = (uint32_t)state.range(0);
  int width8 = (int)state.range(1), height8 = (int)state.range(2);
  for (auto _ : state) {
    int sender = RtpTest::BindLoopback(SOCK_DGRAM, 0);
    int32_t port = 0;
    RtpReceiver* r = nullptr;
    JpegRtpDecoder* d = nullptr;
    if (sender < 0 || RtpProbePort(&port) != 0 ||
        RtpReceiverCreateEx("127.0.0.1", port, 26, RtpTest::LocalPort(sender), &r) != 0 ||
        JpegRtpDecoderCreate(&d) != 0) {
      state.SkipWithError("no receiver");
      return;
    }
    std::atomic<bool> sent{false};
    auto start = std::chrono::steady_clock::now();
    std::thread peer([&] {
      sockaddr_in to = RtpTest::LoopbackAddress(port);
      for (int i = 0; i < kPackets; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(2 * i));
        std::vector<uint8_t> p = Datagram(offset, width8, height8, (uint16_t)i, 3000u * (uint32_t)i);
        sendto(sender, p.data(), p.size(), 0, (sockaddr*)&to, sizeof to);
      }
      sent = true;
    });
    int64_t cpuStart = ThreadCpuNs();
    HKObject image = nullptr;
    int64_t packets = 0;
    for (;;) {
      RtpPacketHeader* p = nullptr;
      KResult n = RtpReceiverGetPacket(r, &p);
      if (n < 0) {
        if (sent) break;
        continue;
      }
      int32_t got = 0;
      JpegRtpDepacketizeAndDecode(d, p, n, &image, &got);
      free(p);
      ++packets;
    }
    int64_t captureCpu = ThreadCpuNs() - cpuStart;
    peer.join();
    RtpReceiverStats stats{};
    RtpReceiverGetStats(r, &stats);
    RtpReceiverFree(r);
    JpegRtpDecoderFree(d);
    KObjectFree(image);
    close(sender);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const double toTwentySeconds = 20.0 * 500 / kPackets;
    state.counters["packets"] = (double)packets;
    state.counters["capture_cpu_s_per_20s"] = captureCpu / 1e9 * toTwentySeconds;
    state.counters["receiver_cpu_s_per_20s"] = stats.ThreadCpuNs / 1e9 * toTwentySeconds;
  }
}

}  // namespace

BENCHMARK(LivePeerAt500PerSecond)
    ->ArgNames({"offset", "width8", "height8"})
    ->Args({0, 255, 255})
    ->Args({8000000, 255, 255})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(FragmentOfANewFrame)
    ->ArgNames({"offset", "width8", "height8"})
    ->Args({0, 80, 60})
    ->Args({8000000, 80, 60})
    ->Args({0, 255, 255})
    ->Args({8000000, 255, 255});

int main(int argc, char** argv) {
  KCoreInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}

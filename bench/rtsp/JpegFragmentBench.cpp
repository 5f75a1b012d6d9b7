// RTP/JPEG packets of 100 bytes, each a new frame, with their fragment at offset 0 or
// far out (8,000,000), through the JPEG depacketiser as the capture thread feeds it:
// processor time per packet, and what that makes of a peer sending 500 packets a
// second for 20 s. The frame's header claims 640x480 (a far offset lies beyond any
// scan of that size) or the largest size a header can give (2040x2040, whose scan
// may reach the image bound, so the far fragment is kept).
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "KCore.h"
#include "RtpDecoders.h"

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

}  // namespace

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

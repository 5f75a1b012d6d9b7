// ffmpeg reading an RTSP URL for a while, as the reference the benchmarks compare with:
// its processor time per frame from -benchmark's utime and stime.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "PeerProcess.h"

namespace RtpTest {

struct FfmpegFigures {
  long Frames = 0;
  double Seconds = 0;  // ffmpeg's own wall time (rtime), 0 when it reported none
  double CpuMsPerFrame = 0;
  bool Hung = false;   // it did not end by itself, and was stopped: no figures
};

// ffmpeg ends by itself once it has read `seconds` of the stream. A benchmark has
// no runner's time limit over it, and ffmpeg does not end by itself when the server
// stalls (it waits on the silent server's replies for good), so a hang guard stops
// it: three times the read and a minute more for its start, which only a hung
// reader reaches, and which the figures then say.
inline FfmpegFigures ReadWithFfmpeg(const std::string& url, int seconds) {
  std::string log = "/tmp/ffmpeg_reference_" + std::to_string(getpid()) + ".log";
  const int guard = 3 * seconds + 60;
  const int status =
      RunCommand("timeout " + std::to_string(guard) + " ffmpeg -nostdin -benchmark -rtsp_transport udp -i " + url +
                 " -t " + std::to_string(seconds) + " -f rawvideo -pix_fmt rgb24 -y /dev/null > " + log + " 2>&1");
  std::string out = ReadWholeFile(log);
  remove(log.c_str());
  double utime = 0, stime = 0;
  FfmpegFigures figures;
  size_t at = out.rfind("bench: utime=");
  if (at != std::string::npos)
    sscanf(out.c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &utime, &stime, &figures.Seconds);
  size_t f = out.rfind("frame=");
  if (f != std::string::npos) figures.Frames = strtol(out.c_str() + f + 6, nullptr, 10);
  figures.CpuMsPerFrame = figures.Frames ? (utime + stime) * 1000 / figures.Frames : 0;
  figures.Hung = status == 124;  // timeout's status for a command it stopped
  return figures;
}

}  // namespace RtpTest

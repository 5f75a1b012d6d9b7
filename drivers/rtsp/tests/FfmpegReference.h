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
};

inline FfmpegFigures ReadWithFfmpeg(const std::string& url, int seconds) {
  std::string log = "/tmp/ffmpeg_reference_" + std::to_string(getpid()) + ".log";
  RunCommand("timeout 60 ffmpeg -nostdin -benchmark -rtsp_transport udp -i " + url + " -t " + std::to_string(seconds) +
             " -f rawvideo -pix_fmt rgb24 -y /dev/null > " + log + " 2>&1");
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
  return figures;
}

}  // namespace RtpTest

// Running the real peers (ffmpeg, cjpeg, djpeg) from the tests and moving bytes
// through files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace PeerTools {

using Bytes = std::vector<uint8_t>;

// True when the program is on PATH.
bool Have(const std::string& program);
// Runs a shell command; its standard output, or an empty vector with ok false.
Bytes Run(const std::string& command, bool* ok = nullptr);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
// A new file name in the test's temporary folder.
std::string TempPath(const std::string& name);

// Raw 8-bit images for the peers: ffmpeg reads and writes them as rawvideo.
struct Raw {
  int Width = 0;
  int Height = 0;
  int Channels = 1;  // 1 gray, 3 RGB
  Bytes Pixels;      // rows without padding
};
// ffmpeg's decoding of a file as gray or rgb24.
Raw FfmpegDecode(const std::string& path, int channels, int width, int height, bool* ok = nullptr);
// ffmpeg's decodings of several files in one run (one process start instead of many).
std::vector<Bytes> FfmpegDecodeAll(const std::vector<std::string>& paths, int channels, bool* ok = nullptr);
// PGM/PPM (binary, 8-bit) in and out, the pictures cjpeg reads and djpeg writes.
Bytes ToPnm(const Raw& raw);
bool FromPnm(const Bytes& pnm, Raw* pRaw);
// djpeg's decoding of a file, as gray or RGB.
bool DjpegDecode(const std::string& path, Raw* pRaw);
// cjpeg over raw pixels with the given options (for instance "-progressive").
Bytes Cjpeg(const Raw& raw, const std::string& options);
// A shared data picture through ffmpeg as raw pixels, scaled to width x height.
Raw FfmpegLoad(const std::string& path, int channels, int width, int height);

}  // namespace PeerTools

/*
 * Lets the tests exchange images with external programs through shell commands, temporary files
 * and pipes. Run is the common path: the decoders and encoders build a command line, and their
 * result is the program's standard output or files read back afterwards. Images travel as
 * headerless raw video for ffmpeg and as PGM or PPM for cjpeg and djpeg.
 */
#include "PeerTools.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "TestData.h"

namespace PeerTools {

bool Have(const std::string& program) {
  // The shell's own lookup answers through its exit status, so the program itself is not started.
  return system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Error output is discarded, so failure shows only in ok. Output gathered before a non-zero exit
// is still returned, so check ok before using the bytes.
Bytes Run(const std::string& command, bool* ok) {
  Bytes out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  // The pipe is read to its end first; closing it earlier could stop a program that is still
  // writing. pclose then waits for the exit status.
  int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take each byte as it is, white space included. A file that cannot be
  // opened gives an empty result.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

std::string TempPath(const std::string& name) {
  // Shared by all callers in the process, so repeated names differ: 0-in.raw, 1-in.raw. Only the
  // name is made, not the file.
  static std::atomic<int> counter{0};
  return KTest::TempDir() + "/" + std::to_string(counter++) + "-" + name;
}

// The size is recorded in the result but not passed to ffmpeg, so it must be the file's real size
// for Pixels to match it.
Raw FfmpegDecode(const std::string& path, int channels, int width, int height, bool* ok) {
  Raw raw;
  raw.Width = width;
  raw.Height = height;
  raw.Channels = channels;
  raw.Pixels = Run("ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt " +
                       (channels == 1 ? "gray" : "rgb24") + " -",
                   ok);
  return raw;
}

std::vector<Bytes> FfmpegDecodeAll(const std::vector<std::string>& paths, int channels, bool* ok) {
  std::string command = "ffmpeg -v error -nostdin -y";
  for (const std::string& p : paths) command += " -i '" + p + "'";
  std::vector<std::string> outputs;
  for (size_t i = 0; i < paths.size(); ++i) {
    outputs.push_back(paths[i] + ".raw");
    // Ties output i to the video of input i; without the mapping ffmpeg would choose the input
    // itself.
    command += " -map " + std::to_string(i) + ":v -f rawvideo -pix_fmt " + (channels == 1 ? "gray" : "rgb24") +
               " '" + outputs.back() + "'";
  }
  Run(command, ok);
  std::vector<Bytes> out;
  // One entry per path, in the same order, even if an output is missing; ok covers the run as a
  // whole.
  for (const std::string& o : outputs) out.push_back(ReadFile(o));
  return out;
}

Bytes ToPnm(const Raw& raw) {
  std::string header = (raw.Channels == 1 ? "P5\n" : "P6\n") + std::to_string(raw.Width) + " " +
                       std::to_string(raw.Height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), raw.Pixels.begin(), raw.Pixels.end());
  return out;
}

bool FromPnm(const Bytes& pnm, Raw* pRaw) {
  size_t at = 0;
  // Skips leading white space and stops on the byte after the token. At the end of the data it
  // returns an empty string, which the checks below refuse.
  auto token = [&]() {
    while (at < pnm.size() && isspace(pnm[at])) ++at;
    std::string t;
    while (at < pnm.size() && !isspace(pnm[at])) t += (char)pnm[at++];
    return t;
  };
  std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  pRaw->Channels = magic == "P5" ? 1 : 3;
  pRaw->Width = atoi(token().c_str());
  pRaw->Height = atoi(token().c_str());
  // A maximum of 255 means one byte per sample; larger ones use two.
  if (token() != "255") return false;
  // Exactly one byte is skipped, since the first sample may itself have a white-space value such
  // as 0x20.
  ++at;  // the single white-space byte before the samples
  size_t n = (size_t)pRaw->Width * pRaw->Height * pRaw->Channels;
  // Missing samples are refused and extra bytes ignored. By then *pRaw already holds the new size,
  // so use it only after true.
  if (pnm.size() < at + n) return false;
  pRaw->Pixels.assign(pnm.begin() + at, pnm.begin() + at + n);
  return true;
}

bool DjpegDecode(const std::string& path, Raw* pRaw) {
  bool ok = false;
  Bytes pnm = Run("djpeg -pnm '" + path + "'", &ok);
  // The output is parsed only after a clean exit; otherwise *pRaw stays as it was.
  return ok && FromPnm(pnm, pRaw);
}

Bytes Cjpeg(const Raw& raw, const std::string& options) {
  std::string in = TempPath(raw.Channels == 1 ? "in.pgm" : "in.ppm");
  WriteFile(in, ToPnm(raw));
  return Run("cjpeg " + options + " '" + in + "'");
}

Raw FfmpegLoad(const std::string& path, int channels, int width, int height) {
  Raw raw;
  raw.Width = width;
  raw.Height = height;
  raw.Channels = channels;
  // The scale filter forces the requested size whatever the source's shape, so the recorded size
  // fits the pixels. A failed run shows as missing pixels.
  raw.Pixels = Run("ffmpeg -v error -nostdin -i '" + path + "' -vf scale=" + std::to_string(width) + ":" +
                   std::to_string(height) + " -f rawvideo -pix_fmt " + (channels == 1 ? "gray" : "rgb24") + " -");
  return raw;
}

}  // namespace PeerTools

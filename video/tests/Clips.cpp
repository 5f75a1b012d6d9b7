/*
 * Feeds generated frames to the ffmpeg command line to make test videos, alters some of those
 * files on disk, and reports what ffmpeg and ffprobe find in them. Path makes a listed clip on
 * first request through Make, which pipes Pattern pictures into ffmpeg, and then remembers the
 * file. IndexOf reverses Pattern, so a decoded picture tells which frame it was. The probing and
 * decoding helpers build shell commands with Quote and parse what comes back. Setup that runs
 * before the tests makes decoding threaded at every size and silences FFmpeg's log.
 */
#include "Clips.h"

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "DecoderThreads.h"
#include "Fas.h"
#include "TestData.h"

using namespace Kestrel::Video;

namespace {

// The clips are small, and pictures of their size decode on one thread: the
// runner's decoders go on frame threads whatever the size, so that what the tests
// show of threaded decoding (delayed pictures, damage found on threads, readers on
// several threads at once) holds for the large pictures that get them. The tests
// of the choice itself set the size back.
const struct ThreadedAtEverySize {
  ThreadedAtEverySize() { threaded_pixels.store(0); }
} threaded_at_every_size;

}  // namespace

namespace Clips {

// The list is built on the first call and lives until exit, so references into it stay valid. A
// new name needs an underscore, which Path turns into the dot of the extension, and frame counts
// up to 256 keep each frame's eight-bit index unique.
const std::vector<Clip>& All() {
  // 150 pixels: RGB rows of 450 bytes, so the reader's images get padded rows.
  static const std::vector<Clip> clips = {
      {"mpeg4_avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 3 -f avi", 61, 150, 96, false},
      {"h264_mp4", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -x264-params b-adapt=0:open-gop=1 -f mp4", 61, 150,
       96, false},
      {"mjpeg_avi", "-c:v mjpeg -pix_fmt yuvj420p -q:v 5 -f avi", 30, 150, 96, false},
      {"mpeg2_mpg", "-c:v mpeg2video -bf 2 -g 12 -q:v 3 -f mpeg", 61, 150, 96, false},
      // Matroska and NUT store no DTS on the first packets of streams with
      // B-frames; raw H.264 and HEVC streams store no timestamps at all.
      {"h264_mkv", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 -f matroska", 61, 150, 96, false},
      {"hevc_mkv", "-c:v libx265 -x265-params log-level=0:bframes=2:keyint=25 -f matroska", 61, 150, 96, false},
      {"mpeg2_mkv", "-c:v mpeg2video -bf 2 -g 12 -q:v 3 -f matroska", 61, 150, 96, false},
      {"mpeg4_mkv", "-c:v mpeg4 -bf 2 -g 12 -q:v 3 -f matroska", 61, 150, 96, false},
      {"vp9_webm", "-c:v libvpx-vp9 -g 25 -deadline realtime -f webm", 61, 150, 96, false},
      {"h264_nut", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 -f nut", 61, 150, 96, false},
      {"h264_h264", "-c:v libx264 -pix_fmt yuv420p -bf 0 -g 25 -f h264", 61, 150, 96, false},
      {"hevc_hevc", "-c:v libx265 -x265-params log-level=0:keyint=25 -f hevc", 61, 150, 96, false},
      {"h264_ts", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 -f mpegts", 61, 150, 96, false},
      // Tagged colour: BT.709 coefficients, and BT.709 in full range.
      {"bt709_mp4",
       "-vf scale=out_color_matrix=bt709 -c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 "
       "-color_trc bt709 -f mp4",
       30, 150, 96, false},
      {"bt709full_mkv",
       "-vf scale=out_color_matrix=bt709:out_range=pc -c:v libx264 -pix_fmt yuv420p -colorspace bt709 "
       "-color_range pc -f matroska",
       30, 150, 96, false},
      {"mpeg2_mxf", "-c:v mpeg2video -bf 2 -g 12 -q:v 4 -f mxf", 100, 160, 128, true},
  };
  return clips;
}

const Clip& Find(const std::string& name) {
  for (const Clip& c : All())
    if (name == c.name) return c;
  throw std::runtime_error("no clip " + name);
}

// An apostrophe cannot be escaped inside single quotes, so each one ends the quoted part, adds an
// escaped apostrophe and starts a new part: a'b becomes 'a'\''b'.
std::string Quote(const std::string& path) {
  std::string q = "'";
  for (char ch : path) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// *status receives the wait status from pclose, or -1 when the pipe cannot be opened. Compare it
// with 0 for success; a command's exit code is encoded in it, not stored as is.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string MakeMovingPicture(const std::string& path, int frames, int width, int height, const char* format,
                              const char* codec) {
  int status = 0;
  // The codec and format strings go in unquoted because codec holds several options that the shell
  // must split; only the path is quoted. Without -nostdin ffmpeg would read the test runner's own
  // input.
  Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) +
          ":r=25 -frames:v " + std::to_string(frames) + " " + codec + " -f " + format + " " + Quote(path),
      &status);
  if (status != 0) throw std::runtime_error("ffmpeg failed to make " + path);
  return path;
}

// Packet places are read before the first write, while the file is still intact. The bytes are
// overwritten in place, so the file's length and the positions of the other packets stay the same.
std::string DamagePackets(const std::string& path, const std::vector<int>& damaged) {
  std::istringstream packets(
      Run("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " + Quote(path)));
  // ffprobe prints size before pos, although the request names them the other way round.
  std::vector<std::pair<long, long>> places;  // size, position
  for (std::string line; std::getline(packets, line);) {
    long size = 0, pos = 0;
    if (sscanf(line.c_str(), "%ld,%ld", &size, &pos) != 2) throw std::runtime_error("ffprobe said " + line);
    places.emplace_back(size, pos);
  }
  // Opening for both reading and writing keeps the contents; opening for output alone would empty
  // the file.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (int packet : damaged) {
    if (packet < 1 || packet > (int)places.size()) throw std::runtime_error("no such packet in " + path);
    // Seeding with the packet number gives the same garbage on every run and different garbage for
    // each packet.
    std::mt19937 random(packet);
    std::string garbage(64, '\0');
    for (char& ch : garbage) ch = (char)(random() & 0xFF);
    // Packet numbers start at 1. A packet of 1000 bytes at 5000 is overwritten from 5500 to 5563;
    // the 64 bytes stay inside a packet only if it has at least 127.
    file.seekp(places[packet - 1].second + places[packet - 1].first / 2);
    file.write(garbage.data(), (std::streamsize)garbage.size());
  }
  return path;
}

// Bit by * 4 + bx of the index lights one block, so index 5 lights the first and third blocks of
// the top row. Higher bits are not drawn: frame 256 looks like frame 0.
std::vector<uint8_t> Pattern(int index, int width, int height) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (int y = 0; y < height; ++y) {
    int by = y * 2 / height;
    for (int x = 0; x < width; ++x) {
      // Integer division spreads the uneven widths: with 150 pixels, block 0 covers columns 0 to
      // 37 and block 1 columns 38 to 74.
      int bx = x * 4 / width;
      bool on = (index >> (by * 4 + bx)) & 1;
      uint8_t* p = &rgb[((size_t)y * width + x) * 3];
      // Red and green add up to 440 in a lit block and 70 in a dark one. IndexOf tests against
      // 255, midway between them, which leaves the most room for coding errors.
      p[0] = on ? 230 : 25;
      p[1] = on ? 210 : 45;
      p[2] = on ? 60 : 190;
    }
  }
  return rgb;
}

int IndexOf(const uint8_t* rgb, int width, int height, int64_t stride) {
  int index = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int bx = bit % 4, by = bit / 4;
    // Centres lie farthest from the block edges, where codecs blur. For 150 x 96 the columns are
    // 18, 56, 93 and 131, and the rows 24 and 72.
    int x = (2 * bx + 1) * width / 8, y = (2 * by + 1) * height / 4;
    const uint8_t* p = rgb + y * stride + x * 3;
    if (p[0] + p[1] > 255) index |= 1 << bit;
  }
  return index;
}

// The frames arrive as raw RGB on ffmpeg's standard input, so size, pixel format and rate must be
// stated before -i; raw video carries none of them.
std::string Make(const std::string& file, const char* options, int frames, int width, int height, double rate) {
  std::ostringstream cmd;
  cmd << "ffmpeg -nostats -v error -y -f rawvideo -pix_fmt rgb24 -s " << width << "x" << height << " -r " << rate
      << " -i - " << options << " " << Quote(file);
  FILE* p = popen(cmd.str().c_str(), "w");
  if (!p) throw std::runtime_error("cannot start ffmpeg");
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> f = Pattern(i, width, height);
    fwrite(f.data(), 1, f.size(), p);
  }
  // Closing the pipe tells ffmpeg that the input has ended, and pclose then waits for it to exit.
  // The file is complete only after that.
  if (pclose(p) != 0) throw std::runtime_error("ffmpeg failed: " + cmd.str());
  return file;
}

// Overwrites the key of every index table segment with the key of a fill item,
// which readers skip: the file as an MXF writer leaves it that keeps no index.
static void DropMxfIndex(const std::string& file) {
  static const uint8_t index_key[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                                        0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
  static const uint8_t fill_key[16] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02,
                                       0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string key(reinterpret_cast<const char*>(index_key), 16);
  int replaced = 0;
  // Both keys are 16 bytes long, so nothing after a replaced key moves and offsets stored
  // elsewhere in the file still hold.
  for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 16), ++replaced)
    bytes.replace(at, 16, reinterpret_cast<const char*>(fill_key), 16);
  // Without this check, a clip meant to lack its index could keep it unnoticed.
  if (replaced == 0) throw std::runtime_error("no index table in " + file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The cast to unsigned gives negative values their two's complement bytes: 65536 is stored as 00
// 01 00 00 and -65536 as FF FF 00 00.
static void PutBigEndian32(std::string& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = (char)(((uint32_t)value >> (24 - 8 * i)) & 0xFF);
}

void SetTrackMatrix(const std::string& file, int a, int b, int c, int d, int width, int height) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t at = bytes.find("tkhd");
  // The byte after the type is the box version. Version 1 has wider time and duration fields,
  // which would move the matrix away from the offset computed below.
  if (at == std::string::npos || bytes[at + 4] != 0) throw std::runtime_error("no version 0 tkhd in " + file);
  // After the type: version and flags, times, track id, reserved, duration,
  // reserved, layer, group, volume, reserved; then {a, b, u, c, d, v, x, y, w}.
  const size_t matrix = at + 4 + 4 + 20 + 8 + 8;
  // The value 1.0 in 16.16 fixed point.
  const int32_t one = 1 << 16;
  // The shown (x, y) is (a x + c y + tx, b x + d y + ty).
  const int32_t tx = (a < 0 ? width : 0) + (c < 0 ? height : 0), ty = (b < 0 ? width : 0) + (d < 0 ? height : 0);
  // The quarter turn {0, 1; -1, 0} of a 150 x 96 picture maps (x, y) to (96 - y, x): tx is 96 and
  // ty is 0. The last element is 1.0 in 2.30 fixed point, unlike the others.
  const int32_t values[9] = {a * one, b * one, 0, c * one, d * one, 0, tx * one, ty * one, 1 << 30};
  for (int i = 0; i < 9; ++i) PutBigEndian32(bytes, matrix + 4 * i, values[i]);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Path(const Clip& clip) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  // Held while the clip is made, so a second thread asking for it waits and gets the finished
  // file. A clip is entered in the map only once complete; after an exception the next call makes
  // it again.
  std::lock_guard<std::mutex> guard(lock);
  auto it = made.find(clip.name);
  if (it != made.end()) return it->second;
  std::string file = KTest::TempDir() + "/" + clip.name;
  file[file.rfind('_')] = '.';  // "mpeg4_avi" is "mpeg4.avi"
  Make(file, clip.options, clip.frames, clip.width, clip.height);
  if (clip.without_index) DropMxfIndex(file);
  made[clip.name] = file;
  return file;
}

static std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Empty output makes stoi throw, so a failed probe cannot pass for a count of zero.
int ProbeFrameCount(const std::string& path) {
  std::string out = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                        "-of default=nokey=1:noprint_wrappers=1 " +
                        Quote(path));
  return std::stoi(Trim(out));
}

std::vector<int> ProbeKeyFlags(const std::string& path) {
  std::string out = Run("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " + Quote(path));
  std::vector<int> flags;
  std::istringstream lines(out);
  std::string line;
  // Blank lines are skipped, and stoi reads just the leading number, ignoring any text after the
  // flag.
  while (std::getline(lines, line))
    if (!Trim(line).empty()) flags.push_back(std::stoi(line));
  return flags;
}

std::string ProbeStream(const std::string& path, const std::string& field) {
  return Trim(Run("ffprobe -v error -select_streams v:0 -show_entries stream=" + field +
                  " -of default=nokey=1:noprint_wrappers=1 " + Quote(path)));
}

static std::string FfmpegRgbCommand(const std::string& path, int threads) {
  // Placed before -i, the thread option applies to the decoder; after it, it would apply to the
  // output.
  const std::string decoder = threads > 0 ? " -threads " + std::to_string(threads) : "";
  // With passthrough, ffmpeg neither repeats nor drops pictures to even out the timestamps, so
  // output frames match decoded ones one to one.
  return "ffmpeg -nostdin -v error" + decoder + " -i " + Quote(path) +
         " -map 0:v:0 -vsync passthrough -sws_flags bilinear -f rawvideo -pix_fmt rgb24 -";
}

std::vector<std::vector<uint8_t>> FfmpegFrames(const std::string& path, int width, int height, int threads) {
  std::string raw = Run(FfmpegRgbCommand(path, threads));
  const size_t size = (size_t)width * height * 3;
  std::vector<std::vector<uint8_t>> frames;
  // The output has no frame headers, so width and height must be the video's native size for the
  // cuts to fall between pictures. An incomplete last frame is dropped.
  for (size_t at = 0; at + size <= raw.size(); at += size) frames.emplace_back(raw.begin() + at, raw.begin() + at + size);
  return frames;
}

// Values of std::hash are comparable only within one run of the program, so they must not be
// stored as expected results.
static size_t HashBytes(std::string_view bytes) { return std::hash<std::string_view>()(bytes); }

std::vector<size_t> FfmpegFrameHashes(const std::string& path, int width, int height, int threads) {
  std::vector<size_t> hashes;
  FILE* p = popen(FfmpegRgbCommand(path, threads).c_str(), "r");
  if (!p) return hashes;
  std::string frame((size_t)width * height * 3, '\0');
  while (fread(&frame[0], 1, frame.size(), p) == frame.size()) hashes.push_back(HashBytes(frame));
  pclose(p);
  return hashes;
}

// The pixels must be packed without row padding, since padding bytes would change the hash.
size_t FrameHash(const std::vector<uint8_t>& pixels) {
  return HashBytes(std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

// The name can be a comma-separated list of aliases, as for MP4, whose demuxer also serves MOV.
std::string ProbeFormat(const std::string& path) {
  return Trim(Run("ffprobe -v error -show_entries format=format_name -of default=nokey=1:noprint_wrappers=1 " +
                  Quote(path)));
}

}  // namespace Clips

namespace {
// As in the reader: FFmpeg's own log stays quiet, so test output shows only failures.
struct Quiet : testing::Environment {
  void SetUp() override { fas_startup(0); }
};
// Registered during static initialization, so it takes effect before the first test. GoogleTest
// owns the object and deletes it.
const testing::Environment* const quiet = testing::AddGlobalTestEnvironment(new Quiet);
}  // namespace

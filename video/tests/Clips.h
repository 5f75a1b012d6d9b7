// Test videos made by FFmpeg's own command line, and FFmpeg's own view of them.
//
// Every frame carries its index as eight large flat blocks (4 x 2, one bit each),
// so a frame read back can be identified whatever the codec did to it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace Clips {

struct Clip {
  const char* name;     // test name and file name
  const char* options;  // ffmpeg output options
  int frames;           // frames fed to ffmpeg
  int width;
  int height;
  bool without_index;   // the MXF index table is blotted out: seeks land on guessed bytes
};

// The generated set: MPEG-4 in AVI with B-frames, H.264 in MP4 with B-frames and
// open GOPs, MJPEG in AVI, MPEG-2 in MPEG-PS with B-frames; Matroska, WebM and NUT
// with B-frames, raw H.264 and HEVC streams, MPEG-TS, and H.264 tagged BT.709
// (limited and full range), and MXF without its index table.
const std::vector<Clip>& All();
const Clip& Find(const std::string& name);

// Generates the clip once per process (in KTest::TempDir) and returns its path.
std::string Path(const Clip& clip);
// Encodes `frames` pattern frames with the given output options; the file name's
// extension picks the container.
std::string Make(const std::string& file, const char* options, int frames, int width, int height, double rate = 25);

// FFmpeg's moving test picture (detailed, so that its packets are large) in the
// container `format` (ffmpeg's -f), by default as H.264 with B-frames and a
// keyframe every 25 frames. The HEVC encoder runs one thread: on a busy machine
// its threads make another file from run to run.
const char* const kX264 = "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25";
const char* const kX265 = "-c:v libx265 -x265-params log-level=0:bframes=2:keyint=25:pools=1:frame-threads=1";
std::string MakeMovingPicture(const std::string& path, int frames, int width, int height, const char* format,
                              const char* codec = kX264);
// 64 bytes overwritten in the middle of each of the numbered packets of the video
// stream (counted from 1, in file order); returns the path.
std::string DamagePackets(const std::string& path, const std::vector<int>& damaged);

// Sets the display matrix of the first track of an MP4 file written by FFmpeg
// (its tkhd box) to the quarter turn or mirror {a, b; c, d} (each 0, 1 or -1),
// with the translation that keeps a width x height picture in view.
void SetTrackMatrix(const std::string& file, int a, int b, int c, int d, int width, int height);

// One packed RGB pattern frame (3 x width bytes a row).
std::vector<uint8_t> Pattern(int index, int width, int height);
// The index a frame carries, read from the block centres; rows of `stride` bytes.
int IndexOf(const uint8_t* rgb, int width, int height, int64_t stride);

// The shell's output of a command (stderr left alone), and its exit status.
std::string Run(const std::string& command, int* status = nullptr);
// A path quoted for the shell.
std::string Quote(const std::string& path);

// ffprobe's decoded frame count of the first video stream (-count_frames).
int ProbeFrameCount(const std::string& path);
// ffprobe's key_frame flag of every decoded frame, in order (-show_frames).
std::vector<int> ProbeKeyFlags(const std::string& path);
// One field of the first video stream (codec_name, time_base, ...), from -show_streams.
std::string ProbeStream(const std::string& path, const std::string& field);
// FFmpeg's own decode of the first video stream as packed RGB frames at the
// native size, converted with the reader's scaler (bilinear); with `threads` > 0
// its decoder runs that many threads, which decides how damage is concealed.
std::vector<std::vector<uint8_t>> FfmpegFrames(const std::string& path, int width, int height, int threads = 0);
// The same frames' hashes (FrameHash), which large pictures are compared by
// without holding them all.
std::vector<size_t> FfmpegFrameHashes(const std::string& path, int width, int height, int threads = 0);
// The hash of a frame's packed pixels, as FfmpegFrameHashes gives them.
size_t FrameHash(const std::vector<uint8_t>& pixels);
// The container's format name, from -show_format.
std::string ProbeFormat(const std::string& path);

}  // namespace Clips

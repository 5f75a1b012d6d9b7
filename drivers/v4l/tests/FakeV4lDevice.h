// Fake Video4Linux devices behind the driver's device-I/O table: what sizes and pixel
// formats they accept, what they answer to the capability queries, a buffer queue,
// frames of a known pattern and failures injected on request.
#pragma once

#include <linux/videodev2.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "V4l1.h"

namespace V4lTest {

struct FakeV4lDevice {
  // --- what the device is ---
  bool speaksVersion1 = false;
  bool speaksVersion2 = true;
  std::string name = "Fake camera";
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // Sizes the device grants as asked; empty: any size. With roundTo, every request
  // is answered with that size instead.
  std::set<std::pair<uint32_t, uint32_t>> sizes;
  std::optional<std::pair<uint32_t, uint32_t>> roundTo;
  std::vector<uint32_t> pixelFormats = {V4L2_PIX_FMT_YUYV};
  std::vector<uint16_t> palettes = {VIDEO_PALETTE_GREY};
  uint32_t maxWidth = 640, maxHeight = 480;  // VIDIOCGCAP's maximum
  uint32_t grantBuffers = 4;
  uint32_t rowPadding = 0;     // bytes added to each row beyond the pixels
  uint32_t bytesUsedShort = 0; // a delivered frame this many bytes short
  uint32_t bufferShort = 0;    // buffers this many bytes shorter than the frame

  // --- failures on request ---
  int busyOpens = 0;                          // opens answered with EBUSY...
  int busyAfter = 0;                          // ...once this many opens have succeeded
  std::set<unsigned long> failingRequests;    // ioctls that fail with EINVAL
  std::map<unsigned long, int> failAfter;     // request -> calls that succeed before it fails
  int selectTimeouts = 0, selectInterrupts = 0, selectErrors = 0;
  int dequeueAgain = 0;                       // DQBUF answers EAGAIN this often
  int dequeueInterrupts = 0;
  bool dequeueBadIndex = false;
  int readInterrupts = 0;
  int readErrno = 0;                          // every read fails with this
  bool shortRead = false;
  bool mmapFails = false;

  // --- state the tests look at ---
  uint32_t width = 320, height = 240, pixelFormat = V4L2_PIX_FMT_YUYV;
  uint16_t palette = VIDEO_PALETTE_GREY;
  int openCount = 0, openFds = 0;
  int openFlags = -1;
  bool streaming = false;
  uint32_t frameNumber = 0;
  std::vector<uint8_t> lastFrame;             // the bytes of the last delivered frame
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<uint32_t> queue;
  int mapped = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sizeRequests; // every S_FMT / VIDIOCSWIN size asked

  uint32_t BytesPerLine() const;
  size_t FrameBytes() const;          // a streamed frame
  size_t Version1FrameBytes() const;  // a frame read through the first interface
  // The pattern of frame n: each byte a function of its offset and n.
  void FillFrame(uint8_t* target, size_t size);
};

// Installs the fakes as the driver's device-I/O table for the lifetime of the object.
class FakeV4lSystem {
 public:
  FakeV4lSystem();
  ~FakeV4lSystem();
  // A device at "/dev/video<n>" (or "/dev/v4l/video<n>").
  FakeV4lDevice& Add(const std::string& path);
  int Sleeps() const;
};

}  // namespace V4lTest

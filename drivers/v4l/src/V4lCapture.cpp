// Capture: setting a device up for the current size, reading and converting frames,
// and taking it down again.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdio.h>
#include <sys/mman.h>

#include <cstring>

#include "DriverSupport.h"
#include "KError.h"
#include "KMemory.h"
#include "V4l1.h"
#include "V4lConvert.h"
#include "V4lDevice.h"
#include "V4lDeviceIo.h"
#include "V4lDriver.h"

namespace {

// Tried in this order, and the first palette the device accepts wins, so grey is reached after
// both colour layouts have been refused.
const uint16_t kPalettes[] = {VIDEO_PALETTE_YUV420P, VIDEO_PALETTE_RGB24, VIDEO_PALETTE_GREY};
// A request, not a guarantee: the device may grant another number, and MapBuffers works with
// anything from two up to V4L_MAX_BUFFERS.
const unsigned kRequestedBuffers = 4;
const long kFrameWaitSeconds = 2;

// Does no checking of its own: the camera must not be null, and the result is null once
// V4lCameraFree has run.
V4lCameraData* DataOf(Camera* camera) { return static_cast<V4lCameraData*>(camera->DriverData); }

// Records the message as the current error and returns the code, so a caller can report and leave
// in one statement. Failed device calls elsewhere return K_E_FAILED without a message.
int Fail(const KChar* message) {
  KErrorSet(K_E_FAILED, message, nullptr, "V4lCamera", nullptr, 0, K_FALSE);
  return K_E_FAILED;
}

// Unmaps the streaming buffers, frees the working frame and closes the device. With
// `streaming`, streaming is stopped first. False when one of the device calls failed.
bool ReleaseCapture(V4lCameraData* data, bool streaming) {
  bool ok = true;
  KFree(data->FrameBuffer);
  // V4lCameraGetFrame refuses to run while this is null, so a released camera cannot write into
  // freed memory.
  data->FrameBuffer = nullptr;
  // Streaming stops before the buffers are unmapped, and the descriptor closes last because
  // STREAMOFF still needs it.
  if (data->Fd >= 0 && streaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The call stands left of `&& ok`, so an earlier failure never skips a later step; the failure
    // is just remembered in the result.
    ok = V4lIoctl(data->Fd, VIDIOC_STREAMOFF, &type) == 0 && ok;
  }
  // BufferCount covers exactly the buffers mapped so far, so this also cleans up after a
  // MapBuffers that gave up halfway.
  for (uint32_t i = 0; i < data->BufferCount; i++)
    if (data->Buffers[i].Start) ok = V4lIo()->Munmap(data->Buffers[i].Start, data->Buffers[i].Length) == 0 && ok;
  std::memset(data->Buffers, 0, sizeof(data->Buffers));
  data->BufferCount = 0;
  data->CurrentBuffer = 0;
  if (data->Fd >= 0) V4lIo()->Close(data->Fd);
  // A negative Fd marks the camera as stopped. A second release then finds no descriptor, no
  // buffers and no frame, and returns true.
  data->Fd = -1;
  return ok;
}

// Starts from the device's current window so that the fields other than the size keep their
// values. The final read leaves in `window` the size the device settled on, which may differ from
// the one asked for: a request for 640x480 could come back as 352x288.
bool SetWindow(int fd, uint32_t width, uint32_t height, video_window* window) {
  if (V4lIoctl(fd, VIDIOCGWIN, window) < 0) return false;
  window->width = width;
  window->height = height;
  return V4lIoctl(fd, VIDIOCSWIN, window) == 0 && V4lIoctl(fd, VIDIOCGWIN, window) == 0;
}

// Negotiates size and palette over the first interface, then derives FrameSize, the byte count a
// single read must deliver. The descriptor must already be open; on failure the caller releases
// it.
int StartVersion1(Camera* camera, V4lCameraData* data) {
  video_capability capability{};
  if (V4lIoctl(data->Fd, VIDIOCGCAP, &capability) < 0) return K_E_FAILED;
  video_window window{};
  CameraVideoFormat& current = camera->CurrentVideoFormat;
  // If the wanted size is refused, the largest size the device reports is tried before giving up.
  if (!SetWindow(data->Fd, static_cast<uint32_t>(current.Width), static_cast<uint32_t>(current.Height), &window) &&
      !SetWindow(data->Fd, static_cast<uint32_t>(capability.maxwidth), static_cast<uint32_t>(capability.maxheight),
                 &window))
    return K_E_FAILED;
  // The granted size replaces the requested one, since reading, conversion and the finished image
  // all take their dimensions from CurrentVideoFormat.
  current.Width = static_cast<int32_t>(window.width);
  current.Height = static_cast<int32_t>(window.height);

  video_picture picture{};
  if (V4lIoctl(data->Fd, VIDIOCGPICT, &picture) < 0) return K_E_FAILED;
  bool accepted = false;
  for (uint16_t palette : kPalettes) {
    picture.palette = palette;
    if (V4lIoctl(data->Fd, VIDIOCSPICT, &picture) == 0) {
      accepted = true;
      break;
    }
  }
  // The picture settings are read back, so PixelFormat holds the palette the device reports rather
  // than the one requested.
  if (!accepted || V4lIoctl(data->Fd, VIDIOCGPICT, &picture) < 0) return K_E_FAILED;
  data->PixelFormat = picture.palette;
  // Computed in 64 bits so that a large window is caught by the range check below instead of
  // wrapping. For 320x240 this gives 76800 bytes in grey, 230400 in RGB24 and 115200 in YUV420P.
  int64_t pixels = static_cast<int64_t>(window.width) * window.height;
  int64_t size = picture.palette == VIDEO_PALETTE_GREY    ? pixels
                 : picture.palette == VIDEO_PALETTE_RGB24 ? pixels * 3
                                                          : pixels * 3 / 2;
  if (size <= 0 || size > INT32_MAX) return K_E_FAILED;
  data->FrameSize = static_cast<int32_t>(size);
  return 0;
}

// With `fresh` false the request is built on the device's present format, keeping its other
// settings; with `fresh` true it is built on a zeroed one. Either way `format` ends up holding
// what the device reports after the change, not what was asked.
bool SetSize(int fd, const CameraVideoFormat& current, bool fresh, v4l2_format* format) {
  std::memset(format, 0, sizeof(*format));
  format->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (!fresh && V4lIoctl(fd, VIDIOC_G_FMT, format) < 0) return false;
  format->fmt.pix.width = static_cast<uint32_t>(current.Width);
  format->fmt.pix.height = static_cast<uint32_t>(current.Height);
  format->fmt.pix.field = V4L2_FIELD_INTERLACED;
  if (V4lIoctl(fd, VIDIOC_S_FMT, format) < 0) return false;
  std::memset(format, 0, sizeof(*format));
  format->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return V4lIoctl(fd, VIDIOC_G_FMT, format) == 0;
}

// Lets V4lChoosePixelFormat pick a format, then asks the device which one is in force.
// `pixelFormat` is written on success alone.
bool SetPixelFormat(int fd, uint32_t* pixelFormat) {
  v4l2_format format{};
  if (!V4lChoosePixelFormat(fd, &format)) return false;
  std::memset(&format, 0, sizeof(format));
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4lIoctl(fd, VIDIOC_G_FMT, &format) < 0) return false;
  *pixelFormat = format.fmt.pix.pixelformat;
  return true;
}

// Requests driver-owned buffers and maps them into this process. On failure the buffers already
// mapped stay recorded in `data`, for ReleaseCapture to unmap.
int MapBuffers(V4lCameraData* data) {
  v4l2_requestbuffers request{};
  request.count = kRequestedBuffers;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (V4lIoctl(data->Fd, VIDIOC_REQBUFS, &request) < 0) {
    printf("errno = %d\n", errno);
    fflush(stdout);
    return K_E_FAILED;
  }
  // With a single buffer the device would have nothing to fill while a frame is being converted.
  if (request.count < 2) return K_E_FAILED;
  // The table has room for V4L_MAX_BUFFERS; buffers granted beyond it stay unused.
  uint32_t count = request.count < V4L_MAX_BUFFERS ? request.count : V4L_MAX_BUFFERS;
  for (uint32_t i = 0; i < count; i++) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (V4lIoctl(data->Fd, VIDIOC_QUERYBUF, &buffer) < 0) return K_E_FAILED;
    // The offset from QUERYBUF identifies this buffer to mmap on the device's descriptor.
    void* start = V4lIo()->Mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, data->Fd,
                                static_cast<off_t>(buffer.m.offset));
    if (start == MAP_FAILED) {
      printf("errno value = %d\n", errno);
      fflush(stdout);
      return K_E_FAILED;
    }
    data->Buffers[i].Start = start;
    data->Buffers[i].Length = buffer.length;
    // Raised after each successful mapping, so a failure at index 2 leaves a count of 2 and
    // exactly buffers 0 and 1 to unmap.
    data->BufferCount = i + 1;
  }
  return 0;
}

// The order matters: size and pixel format are settled before buffers are requested, because the
// buffers are sized for the format, and the buffers are queued before streaming starts.
int StartVersion2(Camera* camera, V4lCameraData* data) {
  v4l2_capability capability{};
  if (V4lIoctl(data->Fd, VIDIOC_QUERYCAP, &capability) < 0 ||
      !(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) || !(capability.capabilities & V4L2_CAP_STREAMING))
    return K_E_FAILED;
  CameraVideoFormat& current = camera->CurrentVideoFormat;
  v4l2_format format{};
  // The first attempt keeps the device's other settings; the second starts from a zeroed format in
  // case those settings caused the refusal.
  if (!SetSize(data->Fd, current, false, &format) && !SetSize(data->Fd, current, true, &format)) return K_E_FAILED;
  current.Width = static_cast<int32_t>(format.fmt.pix.width);
  current.Height = static_cast<int32_t>(format.fmt.pix.height);
  if (!SetPixelFormat(data->Fd, &data->PixelFormat)) return K_E_FAILED;
  int r = MapBuffers(data);
  if (r < 0) return r;
  // Choosing the pixel format may have altered the size or row length, so both are read once more
  // before anything is derived from them.
  std::memset(&format, 0, sizeof(format));
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4lIoctl(data->Fd, VIDIOC_G_FMT, &format) < 0) return K_E_FAILED;
  // Sized for the converted output, three bytes a pixel, whatever the device's own format: 640x480
  // needs 921600 bytes. A grey frame uses the first third.
  int64_t size = static_cast<int64_t>(format.fmt.pix.width) * 3 * format.fmt.pix.height;
  if (size <= 0 || size > INT32_MAX) return K_E_FAILED;
  data->FrameSize = static_cast<int32_t>(size);
  data->BytesPerLine = format.fmt.pix.bytesperline;
  // What was converted must be the size the frames are handed over at.
  current.Width = static_cast<int32_t>(format.fmt.pix.width);
  current.Height = static_cast<int32_t>(format.fmt.pix.height);
  // Hands the mapped buffers to the device, which can fill only buffers that are queued.
  for (uint32_t i = 0; i < data->BufferCount; i++) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (V4lIoctl(data->Fd, VIDIOC_QBUF, &buffer) < 0) return K_E_FAILED;
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return V4lIoctl(data->Fd, VIDIOC_STREAMON, &type) == 0 ? 0 : K_E_FAILED;
}

// The rows in `pixels` must be packed without padding: the stride passed on is width * 3 for
// colour and width for grey.
int HandOver(Camera* camera, bool colour, const uint8_t* pixels, HKObject* phImage,
             KImageCreateFromDataProc createImageFromData) {
  uint32_t width = static_cast<uint32_t>(camera->CurrentVideoFormat.Width);
  uint32_t height = static_cast<uint32_t>(camera->CurrentVideoFormat.Height);
  if (colour) return createImageFromData(kpfRgb, width, height, 0, 0.0f, 0.0f, width * 3, pixels, phImage);
  return createImageFromData(kpfGrayscale, width, height, 0, 0.0f, 0.0f, width, pixels, phImage);
}

// Reads one whole frame into FrameBuffer and converts it according to the palette. A read
// interrupted by a signal is repeated.
int GetFrameVersion1(Camera* camera, V4lCameraData* data, HKObject* phImage,
                     KImageCreateFromDataProc createImageFromData) {
  ssize_t got;
  do got = V4lIo()->Read(data->Fd, data->FrameBuffer, static_cast<size_t>(data->FrameSize));
  while (got < 0 && errno == EINTR);
  // A vanished device gets its own code, which lets the caller tell it from an ordinary failed
  // read.
  if (got < 0 && errno == ENODEV) return K_E_INVALID_OPERATION;
  if (got != data->FrameSize) return K_E_FAILED;
  uint32_t width = static_cast<uint32_t>(camera->CurrentVideoFormat.Width);
  uint32_t height = static_cast<uint32_t>(camera->CurrentVideoFormat.Height);
  switch (data->PixelFormat) {
    case VIDEO_PALETTE_GREY:
      return HandOver(camera, false, data->FrameBuffer, phImage, createImageFromData);
    case VIDEO_PALETTE_RGB24:
      // This palette is laid out B, G, R.
      V4lSwapRedBlue(data->FrameBuffer, static_cast<size_t>(width) * height);
      return HandOver(camera, true, data->FrameBuffer, phImage, createImageFromData);
    case VIDEO_PALETTE_YUV420P: {
      void* colour = nullptr;
      // The RGB result is twice the size of the planar source, 230400 against 115200 bytes at
      // 320x240, so it needs its own block. Allocating before freeing leaves FrameBuffer intact if
      // memory runs out.
      if (KAlloc(static_cast<size_t>(width) * 3 * height, &colour) < 0) return K_E_OUT_OF_MEMORY;
      V4lConvertYuv420pToRgb(data->FrameBuffer, width, height, static_cast<uint8_t*>(colour));
      KFree(data->FrameBuffer);
      // The larger block takes over as FrameBuffer; it still has room for the FrameSize bytes of
      // the next read.
      data->FrameBuffer = static_cast<uint8_t*>(colour);
      return HandOver(camera, true, data->FrameBuffer, phImage, createImageFromData);
    }
    default:
      // Reports success without touching phImage, so a result of 0 does not by itself mean an
      // image was produced.
      return 0;
  }
}

// Waits up to the frame wait for the device. 1: ready, 0: nothing came, -1: failure.
int WaitReadable(int fd) {
  for (;;) {
    // The set and the timeout are rebuilt on each pass because select may modify both. After an
    // interruption the full two seconds start again.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout = {kFrameWaitSeconds, 0};
    int r = V4lIo()->Select(fd + 1, &readable, nullptr, nullptr, &timeout);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// The smallest row a format can have, and the bytes a whole frame needs at `stride`.
size_t MinimumStride(uint32_t pixelFormat, uint32_t width) {
  switch (pixelFormat) {
    // Two pixels share four bytes, so an odd width is rounded up to a whole pair: width 5 gives 3
    // pairs and 12 bytes.
    case V4L2_PIX_FMT_YUYV: return (static_cast<size_t>(width) + 1) / 2 * 4;
    case V4L2_PIX_FMT_RGB24: return static_cast<size_t>(width) * 3;
    // Grey and the luma plane of planar 4:2:0 both take one byte a pixel.
    default: return width;
  }
}

// For planar 4:2:0 the stride is that of the luma rows and the chroma planes are added on; the
// other formats are plain rows. YUYV at 640x480 has a stride of 1280 and needs 614400 bytes.
size_t FrameBytes(uint32_t pixelFormat, size_t stride, uint32_t height) {
  return pixelFormat == V4L2_PIX_FMT_YVU420 ? V4lPlanar420Size(stride, height) : stride * height;
}

// Converts the dequeued buffer into FrameBuffer. 1: a colour frame, 0: grey, -2: not
// a format this driver handles, -1: the buffer does not hold a whole frame.
int ConvertBuffer(Camera* camera, V4lCameraData* data, const v4l2_buffer& buffer) {
  uint32_t width = static_cast<uint32_t>(camera->CurrentVideoFormat.Width);
  uint32_t height = static_cast<uint32_t>(camera->CurrentVideoFormat.Height);
  uint32_t code = data->PixelFormat;
  if (code != V4L2_PIX_FMT_YUYV && code != V4L2_PIX_FMT_YVU420 && code != V4L2_PIX_FMT_RGB24 &&
      code != V4L2_PIX_FMT_GREY)
    return -2;
  size_t stride = MinimumStride(code, width);
  // The device may pad its rows: RGB24 at width 642 needs 1926 bytes, but a reported 2048 is used
  // instead. A reported value that is zero or too small falls back to the minimum.
  if (data->BytesPerLine > stride) stride = data->BytesPerLine;
  size_t needed = FrameBytes(code, stride, height);
  // CurrentBuffer must already hold the index of the buffer just dequeued.
  const V4lBuffer& mapped = data->Buffers[data->CurrentBuffer];
  // Never read past the mapping, nor frame data the device did not fill.
  if (mapped.Length < needed || buffer.bytesused < needed) return -1;
  const uint8_t* src = static_cast<const uint8_t*>(mapped.Start);
  switch (code) {
    case V4L2_PIX_FMT_YUYV: V4lConvertYuyvToRgb(src, stride, width, height, data->FrameBuffer); return 1;
    case V4L2_PIX_FMT_YVU420: V4lConvertYv12ToRgb(src, stride, width, height, data->FrameBuffer); return 1;
    case V4L2_PIX_FMT_RGB24: V4lCopyRows(src, stride, width, height, 3, data->FrameBuffer); return 1;
    default: V4lCopyRows(src, stride, width, height, 1, data->FrameBuffer); return 0;
  }
}

// Waits for a frame, dequeues its buffer, converts it, gives the buffer back and then hands over
// the converted copy. A result of 0 may come without an image, as when nothing arrived in time.
int GetFrameVersion2(Camera* camera, V4lCameraData* data, HKObject* phImage,
                     KImageCreateFromDataProc createImageFromData) {
  int ready = WaitReadable(data->Fd);
  if (ready < 0) return K_E_FAILED;
  if (ready == 0) return 0;  // no frame within the wait: the caller asks again
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (V4lIoctl(data->Fd, VIDIOC_DQBUF, &buffer) < 0) {
    // No frame ready after all; the buffers all stay with the device.
    if (errno == EAGAIN) return 0;
    return K_E_FAILED;
  }
  // The index comes from the device and is about to select an entry in Buffers, so it is checked
  // against the mapped count first.
  if (buffer.index >= data->BufferCount) return Fail(L"The device returned a buffer it was never given");
  data->CurrentBuffer = buffer.index;
  int kind = ConvertBuffer(camera, data, buffer);
  // Conversion has to be finished by now, since the device may overwrite the buffer once it is
  // queued. It is requeued even when conversion failed; otherwise each bad frame would leave the
  // device one buffer fewer.
  if (V4lIoctl(data->Fd, VIDIOC_QBUF, &buffer) < 0) return K_E_FAILED;
  if (kind == -1) return Fail(L"The device delivered a frame shorter than its format");
  if (kind == -2) return 0;
  return HandOver(camera, kind == 1, data->FrameBuffer, phImage, createImageFromData);
}

}  // namespace

extern "C" {

int V4lCameraStartCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return K_E_FAILED;
  V4lCameraData* data = DataOf(pCamera);
  // Starting a camera that is already running tears the old capture down first, so a restart leaks
  // neither descriptor nor mappings.
  if (data->Fd >= 0) ReleaseCapture(data, data->ApiVersion == 2);
  // Version 2 needs write access because its buffers are mapped shared and writable; version 1
  // merely reads.
  data->Fd = V4lOpenDevice(data->DevicePath, data->ApiVersion == 1 ? O_RDONLY : O_RDWR);
  if (data->Fd < 0) return K_E_FAILED;
  int r = data->ApiVersion == 1 ? StartVersion1(pCamera, data) : StartVersion2(pCamera, data);
  if (r == 0) {
    void* block = nullptr;
    // FrameSize is known only after the version's start routine has succeeded, so the working
    // frame is allocated last.
    if (KAlloc(static_cast<size_t>(data->FrameSize), &block) < 0) r = K_E_FAILED;
    else data->FrameBuffer = static_cast<uint8_t*>(block);
  }
  if (r < 0) {
    // STREAMOFF on a device that never started streaming is harmless.
    ReleaseCapture(data, data->ApiVersion == 2);
    return K_E_FAILED;
  }
  return 0;
}

int V4lCameraStopCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return K_E_FAILED;
  V4lCameraData* data = DataOf(pCamera);
  // Stopping a camera that is not running succeeds, as there is then nothing to release.
  return ReleaseCapture(data, data->ApiVersion == 2) ? 0 : K_E_FAILED;
}

int V4lCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  if (!pCamera || !pCamera->DriverData || !phImage || !createImageFromData) return K_E_FAILED;
  V4lCameraData* data = DataOf(pCamera);
  // Both are set by a successful start and cleared by a release, so frames can be fetched only in
  // between.
  if (data->Fd < 0 || !data->FrameBuffer) return K_E_FAILED;
  return data->ApiVersion == 1 ? GetFrameVersion1(pCamera, data, phImage, createImageFromData)
                               : GetFrameVersion2(pCamera, data, phImage, createImageFromData);
}

int V4lCameraFree(Camera* pCamera) {
  if (!pCamera) return 0;
  V4lCameraData* data = DataOf(pCamera);
  if (data) {
    // STREAMOFF is sent only if buffers are still mapped. The result is ignored, because freeing
    // goes on regardless.
    ReleaseCapture(data, data->ApiVersion == 2 && data->BufferCount > 0);
    KFree(data->DevicePath);
    KFree(data);
    // Later calls to start, stop or fetch a frame see the null and fail instead of using freed
    // data.
    pCamera->DriverData = nullptr;
  }
  DriverFreeCameraFields(pCamera);
  return 0;
}

int V4lCameraApplyVideoFormat(Camera* pCamera) {
  // The next start asks the device for CurrentVideoFormat.
  (void)pCamera;
  return 0;
}

}  // extern "C"

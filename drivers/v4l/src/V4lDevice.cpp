#include <errno.h>

#include "V4lDevice.h"

#include <cstdint>
#include <cstring>

#include "V4lDeviceIo.h"

int V4lOpenDevice(const char* path, int flags) {
  int fd = V4lIo()->Open(path, flags);
  // Another program may hold the device for a moment (a viewer closing, a probe).
  if (fd < 0 && errno == EBUSY) {
    V4lIo()->Sleep(1);
    fd = V4lIo()->Open(path, flags);
  }
  return fd;
}

int V4lIoctl(int fd, unsigned long request, void* argument) {
  int r;
  do r = V4lIo()->Ioctl(fd, request, argument);
  while (r < 0 && errno == EINTR);
  return r;
}

namespace {

const uint32_t kPixelFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_GREY};

}  // namespace

bool V4lChoosePixelFormat(int fd, v4l2_format* format) {
  std::memset(format, 0, sizeof(*format));
  format->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4lIoctl(fd, VIDIOC_G_FMT, format) < 0) return false;
  for (uint32_t code : kPixelFormats) {
    v4l2_format request = *format;
    request.fmt.pix.pixelformat = code;
    // Devices answer an unknown format with one of their own rather than failing.
    if (V4lIoctl(fd, VIDIOC_S_FMT, &request) == 0 && request.fmt.pix.pixelformat == code) {
      *format = request;
      return true;
    }
  }
  return false;
}

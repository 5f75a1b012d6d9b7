/*
 * Emulates video devices in memory behind the driver's table of system calls. Constructing a
 * FakeV4lSystem installs that table, Add creates devices by path, and the driver's calls then find
 * a device by path on open and by descriptor afterwards. Fields of each FakeV4lDevice decide which
 * calls fail and what is granted, while others record what the driver did. The maps and counters
 * are global, so only one system can exist at a time, and devices must be added while it lives.
 */
#include "FakeV4lDevice.h"

#include <errno.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "V4lDeviceIo.h"

namespace V4lTest {

namespace {

// Owned by FakeV4lSystem and null outside its lifetime. Map entries do not move when others are
// added, so the device pointers below stay valid.
std::map<std::string, FakeV4lDevice>* g_devices = nullptr;
std::map<int, FakeV4lDevice*> g_fds;
// Not reset between systems, so a stale descriptor is not reissued and gets EBADF.
int g_nextFd = 100;
int g_sleeps = 0;
// Calls per device and request, counted only for requests that have a failAfter entry.
std::map<FakeV4lDevice*, std::map<unsigned long, int>> g_calls;

FakeV4lDevice* DeviceOf(int fd) {
  auto it = g_fds.find(fd);
  return it == g_fds.end() ? nullptr : it->second;
}

// Sets errno and returns -1, so a failure fits in one return statement.
int Error(int number) {
  errno = number;
  return -1;
}

int FakeOpen(const char* path, int flags) {
  auto it = g_devices->find(path);
  if (it == g_devices->end()) return Error(ENOENT);
  FakeV4lDevice& device = it->second;
  // Only successful opens are counted. With busyAfter 1 and busyOpens 1, the first open succeeds,
  // the second gets EBUSY and the third succeeds, which fits the single retry in V4lOpenDevice.
  if (device.openCount >= device.busyAfter && device.busyOpens > 0) {
    device.busyOpens--;
    return Error(EBUSY);
  }
  device.openCount++;
  device.openFds++;
  device.openFlags = flags;
  int fd = g_nextFd++;
  g_fds[fd] = &device;
  return fd;
}

int FakeClose(int fd) {
  FakeV4lDevice* device = DeviceOf(fd);
  if (!device) return Error(EBADF);
  device->openFds--;
  g_fds.erase(fd);
  // Closing the last descriptor ends streaming, as the kernel does.
  if (device->openFds == 0) {
    device->streaming = false;
    device->queue.clear();
  }
  return 0;
}

// Replaces the size in place when roundTo is set, and otherwise accepts or refuses it. An empty
// list of sizes accepts everything.
bool SizeGranted(FakeV4lDevice& d, uint32_t* width, uint32_t* height) {
  // Recorded before the decision, so refused sizes and the driver's restoring calls appear too.
  d.sizeRequests.push_back({*width, *height});
  if (d.roundTo) {
    *width = d.roundTo->first;
    *height = d.roundTo->second;
    return true;
  }
  // A device always takes the size it is already at.
  if (*width == d.width && *height == d.height) return true;
  return d.sizes.empty() || d.sizes.count({*width, *height}) > 0;
}

// Derives the layout from the current state: unpadded YUYV at 640 x 480 gives 1280 bytes per line
// and 614400 per image. The type field is left to the caller.
void DescribeFormat(const FakeV4lDevice& d, v4l2_format* format) {
  format->fmt.pix.width = d.width;
  format->fmt.pix.height = d.height;
  format->fmt.pix.pixelformat = d.pixelFormat;
  format->fmt.pix.bytesperline = d.BytesPerLine();
  format->fmt.pix.sizeimage = static_cast<uint32_t>(d.FrameBytes());
  format->fmt.pix.field = V4L2_FIELD_INTERLACED;
}

int Version1Ioctl(FakeV4lDevice& d, unsigned long request, void* argument) {
  if (!d.speaksVersion1) return Error(EINVAL);
  switch (request) {
    case VIDIOCGCAP: {
      auto* capability = static_cast<video_capability*>(argument);
      std::memset(capability, 0, sizeof(*capability));
      // A name as long as the field or longer leaves no terminator, the case FixedText handles by
      // bounding the length.
      std::memcpy(capability->name, d.name.c_str(), std::min(d.name.size(), sizeof(capability->name)));
      capability->maxwidth = static_cast<int>(d.maxWidth);
      capability->maxheight = static_cast<int>(d.maxHeight);
      return 0;
    }
    case VIDIOCGWIN: {
      auto* window = static_cast<video_window*>(argument);
      std::memset(window, 0, sizeof(*window));
      window->width = d.width;
      window->height = d.height;
      return 0;
    }
    case VIDIOCSWIN: {
      auto* window = static_cast<video_window*>(argument);
      uint32_t w = window->width, h = window->height;
      // The granted size is stored but not written back to the argument, so a caller learns of
      // rounding only through VIDIOCGWIN.
      if (!SizeGranted(d, &w, &h)) return Error(EINVAL);
      d.width = w;
      d.height = h;
      return 0;
    }
    case VIDIOCGPICT: {
      auto* picture = static_cast<video_picture*>(argument);
      std::memset(picture, 0, sizeof(*picture));
      picture->palette = d.palette;
      picture->depth = d.palette == VIDEO_PALETTE_RGB24 ? 24 : d.palette == VIDEO_PALETTE_GREY ? 8 : 12;
      return 0;
    }
    case VIDIOCSPICT: {
      auto* picture = static_cast<video_picture*>(argument);
      if (std::find(d.palettes.begin(), d.palettes.end(), picture->palette) == d.palettes.end())
        return Error(EINVAL);
      d.palette = picture->palette;
      return 0;
    }
  }
  return Error(ENOTTY);
}

int Version2Ioctl(FakeV4lDevice& d, unsigned long request, void* argument) {
  if (!d.speaksVersion2) return Error(EINVAL);
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* capability = static_cast<v4l2_capability*>(argument);
      std::memset(capability, 0, sizeof(*capability));
      std::memcpy(capability->card, d.name.c_str(), std::min(d.name.size(), sizeof(capability->card)));
      capability->capabilities = d.capabilities;
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* format = static_cast<v4l2_format*>(argument);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Error(EINVAL);
      DescribeFormat(d, format);
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto* format = static_cast<v4l2_format*>(argument);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Error(EINVAL);
      // The format is locked while streaming; the driver has to stop the stream before changing
      // it.
      if (d.streaming) return Error(EBUSY);
      uint32_t w = format->fmt.pix.width, h = format->fmt.pix.height;
      // A refused size returns before anything is changed, so the earlier format stays in force.
      if (!SizeGranted(d, &w, &h)) return Error(EINVAL);
      d.width = w;
      d.height = h;
      // Like real devices, an unknown pixel format is replaced by one the device has.
      uint32_t code = format->fmt.pix.pixelformat;
      if (std::find(d.pixelFormats.begin(), d.pixelFormats.end(), code) != d.pixelFormats.end()) d.pixelFormat = code;
      // The argument is overwritten with the outcome, which lets V4lChoosePixelFormat see that its
      // code was replaced although the call succeeded.
      DescribeFormat(d, format);
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* req = static_cast<v4l2_requestbuffers*>(argument);
      if (req->memory != V4L2_MEMORY_MMAP) return Error(EINVAL);
      // The requested count is ignored; the caller must use the one written back, which may be 0.
      req->count = d.grantBuffers;
      // A bufferShort above zero makes buffers smaller than a frame; the comparison keeps the
      // unsigned subtraction from wrapping.
      size_t size = d.FrameBytes() > d.bufferShort ? d.FrameBytes() - d.bufferShort : 0;
      // Replaces the old buffers, so addresses mapped from them must no longer be used.
      d.buffers.assign(d.grantBuffers, std::vector<uint8_t>(size));
      d.queue.clear();
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (buffer->index >= d.buffers.size()) return Error(EINVAL);
      buffer->length = static_cast<uint32_t>(d.buffers[buffer->index].size());
      // The offset only encodes the index: buffer 2 gets 8192, which FakeMmap divides by 4096 to
      // get 2 again.
      buffer->m.offset = buffer->index * 4096u;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (buffer->index >= d.buffers.size()) return Error(EINVAL);
      // A buffer already waiting cannot be queued twice; it has to be dequeued first.
      if (std::find(d.queue.begin(), d.queue.end(), buffer->index) != d.queue.end()) return Error(EINVAL);
      d.queue.push_back(buffer->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      // Planned interruptions are used up first, then EAGAIN results, and neither takes a buffer
      // from the queue.
      if (d.dequeueInterrupts > 0) {
        d.dequeueInterrupts--;
        return Error(EINTR);
      }
      if (d.dequeueAgain > 0) {
        d.dequeueAgain--;
        return Error(EAGAIN);
      }
      if (!d.streaming || d.queue.empty()) return Error(EINVAL);
      uint32_t index = d.queue.front();
      d.queue.erase(d.queue.begin());
      std::vector<uint8_t>& target = d.buffers[index];
      // The frame is produced at the moment of dequeuing, into the oldest queued buffer.
      d.FillFrame(target.data(), target.size());
      // A bad index lies past the end, such as 7 for 4 buffers, while the real buffer has still
      // left the queue.
      buffer->index = d.dequeueBadIndex ? static_cast<uint32_t>(d.buffers.size()) + 3 : index;
      size_t used = std::min(target.size(), d.FrameBytes());
      buffer->bytesused = static_cast<uint32_t>(used > d.bytesUsedShort ? used - d.bytesUsedShort : 0);
      return 0;
    }
    case VIDIOC_STREAMON:
      d.streaming = true;
      return 0;
    case VIDIOC_STREAMOFF:
      d.streaming = false;
      // Stopping drops the waiting buffers, so they must be queued again before the next dequeue
      // can succeed.
      d.queue.clear();
      return 0;
  }
  return Error(ENOTTY);
}

int FakeIoctl(int fd, unsigned long request, void* argument) {
  FakeV4lDevice* device = DeviceOf(fd);
  if (!device) return Error(EBADF);
  // Requests listed here fail every time and are not counted for failAfter.
  if (device->failingRequests.count(request)) return Error(EINVAL);
  auto after = device->failAfter.find(request);
  // The count is compared before it is raised: a limit of 2 lets two calls through and fails the
  // third and later ones.
  if (after != device->failAfter.end() && g_calls[device][request]++ >= after->second) return Error(EINVAL);
  // The type byte inside the request number separates the interfaces, 'v' for the first and 'V'
  // for the second.
  switch (_IOC_TYPE(request)) {
    case 'v': return Version1Ioctl(*device, request, argument);
    case 'V': return Version2Ioctl(*device, request, argument);
  }
  return Error(ENOTTY);
}

void* FakeMmap(void*, size_t length, int, int, int fd, off_t offset) {
  FakeV4lDevice* device = DeviceOf(fd);
  if (!device || device->mmapFails) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  size_t index = static_cast<size_t>(offset) / 4096;
  if (index >= device->buffers.size() || device->buffers[index].size() < length) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  device->mapped++;
  // Returns the buffer's own storage, so a frame written by VIDIOC_DQBUF is visible to the driver
  // without a copy.
  return device->buffers[index].data();
}

// Finds the buffer by its start address and ignores the length; an address that was not handed out
// gets EINVAL. The mapped count lets leaked mappings show.
int FakeMunmap(void* address, size_t) {
  for (auto& [path, device] : *g_devices)
    for (auto& buffer : device.buffers)
      if (buffer.data() == address && device.mapped > 0) {
        device.mapped--;
        return 0;
      }
  return Error(EINVAL);
}

int FakeSelect(int nfds, fd_set* readFds, fd_set*, fd_set*, struct timeval*) {
  // Select takes the highest descriptor plus one, so the single watched descriptor is nfds - 1.
  FakeV4lDevice* device = DeviceOf(nfds - 1);
  if (!device || !FD_ISSET(nfds - 1, readFds)) return Error(EBADF);
  // Each planned outcome is spent one call at a time: interruptions, then errors, then timeouts.
  // After that the device is reported ready at once, whether or not a buffer is queued.
  if (device->selectInterrupts > 0) {
    device->selectInterrupts--;
    return Error(EINTR);
  }
  if (device->selectErrors > 0) {
    device->selectErrors--;
    return Error(EIO);
  }
  if (device->selectTimeouts > 0) {
    device->selectTimeouts--;
    FD_ZERO(readFds);
    return 0;
  }
  return 1;
}

ssize_t FakeRead(int fd, void* target, size_t count) {
  FakeV4lDevice* device = DeviceOf(fd);
  if (!device) return Error(EBADF);
  if (device->readInterrupts > 0) {
    device->readInterrupts--;
    return Error(EINTR);
  }
  // Unlike the interruptions, this error is not used up and repeats on every read.
  if (device->readErrno) return Error(device->readErrno);
  size_t size = std::min(count, device->Version1FrameBytes());
  // A short read delivers half the bytes and reports that smaller count as success.
  if (device->shortRead) size /= 2;
  device->FillFrame(static_cast<uint8_t*>(target), size);
  return static_cast<ssize_t>(size);
}

// Counts the call without waiting, and the duration is ignored.
void FakeSleep(unsigned int) { g_sleeps++; }

const V4lDeviceIo kFakeIo = {FakeOpen, FakeClose, FakeIoctl, FakeMmap, FakeMunmap, FakeSelect, FakeRead, FakeSleep};

}  // namespace

uint32_t FakeV4lDevice::BytesPerLine() const {
  // An odd YUYV width rounds up to a whole pair: 5 pixels take 12 bytes. For the planar format
  // this is the luma row only.
  uint32_t pixels = pixelFormat == V4L2_PIX_FMT_YUYV    ? (width + 1) / 2 * 4
                    : pixelFormat == V4L2_PIX_FMT_RGB24 ? width * 3
                                                        : width;
  return pixels + rowPadding;
}

size_t FakeV4lDevice::FrameBytes() const {
  size_t stride = BytesPerLine();
  // The same layout as V4lPlanar420Size: padding in the stride also widens the chroma rows by half
  // as much.
  if (pixelFormat == V4L2_PIX_FMT_YVU420) return stride * height + 2 * (stride / 2) * (height / 2);
  return stride * height;
}

// The first interface has no row padding, and palettes other than grey and RGB24 count as 12 bits
// per pixel: 640 x 480 gives 460800 bytes.
size_t FakeV4lDevice::Version1FrameBytes() const {
  size_t pixels = static_cast<size_t>(width) * height;
  return palette == VIDEO_PALETTE_GREY ? pixels : palette == VIDEO_PALETTE_RGB24 ? pixels * 3 : pixels * 3 / 2;
}

void FakeV4lDevice::FillFrame(uint8_t* target, size_t size) {
  frameNumber++;
  // The content depends on position and frame number, so misplaced bytes and repeated frames show
  // up. Frame number 1 begins 11, 48, 85; frame number 2 begins 22.
  for (size_t i = 0; i < size; i++) target[i] = static_cast<uint8_t>((i * 37 + i / 997 + frameNumber * 11) & 0xFF);
  // Keeps a copy for comparison, since the buffer may be refilled later.
  lastFrame.assign(target, target + size);
}

FakeV4lSystem::FakeV4lSystem() {
  g_devices = new std::map<std::string, FakeV4lDevice>();
  g_fds.clear();
  g_calls.clear();
  g_sleeps = 0;
  V4lSetDeviceIo(&kFakeIo);
}

FakeV4lSystem::~FakeV4lSystem() {
  // The libc table goes back before the devices are deleted, so later driver calls do not reach
  // the deleted map.
  V4lSetDeviceIo(nullptr);
  delete g_devices;
  g_devices = nullptr;
  g_fds.clear();
  g_calls.clear();
}

// Creates the device on first use and returns the existing one for a path already added. The
// reference is valid until the system is destroyed.
FakeV4lDevice& FakeV4lSystem::Add(const std::string& path) { return (*g_devices)[path]; }

int FakeV4lSystem::Sleeps() const { return g_sleeps; }

}  // namespace V4lTest

// Probing: which of the first four nodes is a capture device, which interface it
// speaks, which of the listed sizes it accepts and which one it starts with.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdio.h>

#include <cstring>
#include <string>
#include <vector>

#include "DriverSupport.h"
#include "KError.h"
#include "KMemory.h"
#include "KString.h"
#include "V4l1.h"
#include "V4lDevice.h"
#include "V4lDeviceIo.h"
#include "V4lDriver.h"

namespace {

// A rate of -1 carries no frame rate: ListFormats copies a rate into the default only when it is
// higher.
const CameraVideoFormat kProbeSizes[] = {{160, 120, -1.0f}, {176, 144, -1.0f}, {320, 240, -1.0f},
                                         {352, 288, -1.0f}, {640, 480, -1.0f}, {960, 720, -1.0f},
                                         {1280, 960, -1.0f}};

// A name may fill its whole field without a terminator, so the length is bounded by the field
// size.
std::string FixedText(const void* text, size_t size) {
  const char* chars = static_cast<const char*>(text);
  return std::string(chars, strnlen(chars, size));
}

// Filled by IdentifyDevice and passed on to DescribeCamera as its context; meaningful only when
// IdentifyDevice returned true.
struct ProbedDevice {
  std::string path;
  std::string name;
  int32_t apiVersion = 0;
};

bool QueryVersion1(int fd, std::string* name) {
  video_capability capability{};
  if (V4lIoctl(fd, VIDIOCGCAP, &capability) < 0) return false;
  *name = FixedText(capability.name, sizeof(capability.name));
  return true;
}

// Whether one of the convertible pixel formats is accepted; the device's own format
// is put back afterwards, since probing must leave the device as it found it.
bool AcceptsPixelFormat(int fd) {
  v4l2_format saved{};
  saved.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4lIoctl(fd, VIDIOC_G_FMT, &saved) < 0) return false;
  v4l2_format chosen{};
  bool accepted = V4lChoosePixelFormat(fd, &chosen);
  // Runs after a refusal too, because each attempt may have moved the device to another format.
  V4lIoctl(fd, VIDIOC_S_FMT, &saved);
  return accepted;
}

// Steps 1 and 2 of a node: the interface and the name, or false for no usable device.
bool IdentifyDevice(int index, ProbedDevice* device) {
  char path[64];
  snprintf(path, sizeof(path), "/dev/video%d", index);
  int fd = V4lIo()->Open(path, O_RDONLY);
  if (fd < 0) {
    snprintf(path, sizeof(path), "/dev/v4l/video%d", index);
    fd = V4lIo()->Open(path, O_RDONLY);
    if (fd < 0) return false;
  }
  device->path = path;
  v4l2_capability capability{};
  bool found = false;
  // A device that does not answer the second interface's query is tried with the first. One that
  // answers but lacks capture or streaming is rejected without that try.
  if (V4lIoctl(fd, VIDIOC_QUERYCAP, &capability) < 0) {
    found = QueryVersion1(fd, &device->name);
    device->apiVersion = 1;
  } else if ((capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) && (capability.capabilities & V4L2_CAP_STREAMING)) {
    if (AcceptsPixelFormat(fd)) {
      device->name = FixedText(capability.card, sizeof(capability.card));
      device->apiVersion = 2;
      found = true;
    } else {
      // A capture device without a convertible format may still be usable through the first
      // interface.
      found = QueryVersion1(fd, &device->name);
      device->apiVersion = 1;
    }
  }
  V4lIo()->Close(fd);
  return found;
}

// Sets each probe size and records what the device reports afterwards, which may differ: 960 x 720
// rounded to 640 x 480 is listed as 640 x 480. Repeats are left for ListFormats to drop. Returns
// false if the first window cannot be put back.
bool ListSizesVersion1(int fd, std::vector<CameraVideoFormat>* sizes) {
  video_window saved{}, working{};
  // Working starts from the device's window, so its other fields hold the device's own values when
  // only the size is changed.
  if (V4lIoctl(fd, VIDIOCGWIN, &saved) < 0 || V4lIoctl(fd, VIDIOCGWIN, &working) < 0) {
    puts("Failed to query window");
    fflush(stdout);
    return false;
  }
  for (const CameraVideoFormat& size : kProbeSizes) {
    working.width = static_cast<uint32_t>(size.Width);
    working.height = static_cast<uint32_t>(size.Height);
    if (V4lIoctl(fd, VIDIOCSWIN, &working) == 0 && V4lIoctl(fd, VIDIOCGWIN, &working) == 0)
      sizes->push_back({static_cast<int32_t>(working.width), static_cast<int32_t>(working.height), -1.0f});
  }
  return V4lIoctl(fd, VIDIOCSWIN, &saved) == 0;
}

// Does the same through the second interface. The request starts from the device's current format,
// so only the size is varied, and a separate report receives what the device settled on.
bool ListSizesVersion2(int fd, std::vector<CameraVideoFormat>* sizes) {
  v4l2_format saved{}, request{};
  saved.type = request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4lIoctl(fd, VIDIOC_G_FMT, &saved) < 0 || V4lIoctl(fd, VIDIOC_G_FMT, &request) < 0) return false;
  for (const CameraVideoFormat& size : kProbeSizes) {
    v4l2_format report{};
    report.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.fmt.pix.width = static_cast<uint32_t>(size.Width);
    request.fmt.pix.height = static_cast<uint32_t>(size.Height);
    if (V4lIoctl(fd, VIDIOC_S_FMT, &request) == 0 && V4lIoctl(fd, VIDIOC_G_FMT, &report) == 0)
      sizes->push_back(
          {static_cast<int32_t>(report.fmt.pix.width), static_cast<int32_t>(report.fmt.pix.height), -1.0f});
  }
  // The device's own format goes back, not the last size tried.
  return V4lIoctl(fd, VIDIOC_S_FMT, &saved) == 0;
}

// Compares bytes, so rates must match bit for bit, as the -1 of the probed sizes does. The same
// size with another rate counts as a different format.
bool SameFormat(const CameraVideoFormat& a, const CameraVideoFormat& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Widened before multiplying so large sizes do not overflow 32 bits.
int64_t Area(const CameraVideoFormat& f) { return static_cast<int64_t>(f.Width) * f.Height; }

// Steps 5 and 6: the listed formats without repeats, and the default: 640 x 480 when
// offered, else the largest area (earlier wins a tie, a higher rate raises the rate).
int ListFormats(Camera* camera, const std::vector<CameraVideoFormat>& sizes) {
  // The area of -1 x -1 is 1, which a size of more than one pixel beats. With all the probe sizes
  // listed, 352 x 288 leads until 640 x 480 replaces it, and 960 x 720 and 1280 x 960 then leave
  // it in place.
  CameraVideoFormat current = {-1, -1, -1.0f};
  for (const CameraVideoFormat& size : sizes) {
    const CameraVideoFormatList& list = camera->VideoFormats;
    bool listed = false;
    for (int32_t i = 0; i < list.Count && !listed; i++) listed = SameFormat(list.Items[i], size);
    if (listed) continue;
    int r = DriverAddVideoFormat(camera, size.Width, size.Height, size.FrameRate);
    if (r < 0) return r;
    if (size.Width == 640 && size.Height == 480) {
      current.Width = 640;
      current.Height = 480;
      if (size.FrameRate > -1.0f) current.FrameRate = size.FrameRate;
    } else if (current.Width != 640 && current.Height != 480) {
      if (Area(size) > Area(current)) current = size;
      else if (Area(size) == Area(current) && size.FrameRate > current.FrameRate) current.FrameRate = size.FrameRate;
    }
  }
  // Still negative when no size was listed, so an empty list is an error rather than a camera
  // without a default.
  if (current.Width < 0) {
    KErrorSet(K_E_FAILED, L"Failed to select default video format", nullptr, "V4lProbeDevices", nullptr, 0, K_FALSE);
    return K_E_FAILED;
  }
  camera->CurrentVideoFormat = current;
  return 0;
}

int AttachDriverData(Camera* camera, const ProbedDevice& device) {
  void* block = nullptr;
  if (KCAlloc(sizeof(V4lCameraData), &block) < 0) return K_E_OUT_OF_MEMORY;
  V4lCameraData* data = static_cast<V4lCameraData*>(block);
  // -1 marks that no descriptor is open.
  data->Fd = -1;
  data->ApiVersion = device.apiVersion;
  // Attached before the path is copied, so if that copy fails the block can still be reached
  // through the camera.
  camera->DriverData = data;
  return KStringDuplicateA(device.path.c_str(), &data->DevicePath) < 0 ? K_E_OUT_OF_MEMORY : 0;
}

// Fills in a camera in dependent steps: the id from the name, the driver data with the path, then
// the sizes read from the reopened device. An error returns at once and leaves the camera partly
// filled.
int DescribeCamera(Camera* camera, const KList* pDevices, void* context) {
  const ProbedDevice& device = *static_cast<const ProbedDevice*>(context);
  // The name comes as bytes; each byte stands for itself.
  std::wstring description;
  // Unsigned, so byte 0xE9 becomes character 0xE9 and not a negative value.
  for (unsigned char c : device.name) description.push_back(static_cast<wchar_t>(c));
  int r = DriverSetCameraId(camera, pDevices, description.c_str());
  if (r < 0) return r;
  r = AttachDriverData(camera, device);
  if (r < 0) return r;
  camera->IsCapturing = K_FALSE;
  camera->CurrentVideoFormat = {-1, -1, -1.0f};
  camera->MirrorHorizontal = K_FALSE;
  camera->MirrorVertical = K_FALSE;

  V4lCameraData* data = static_cast<V4lCameraData*>(camera->DriverData);
  // The descriptor from IdentifyDevice is already closed; this open waits and retries once if the
  // device is busy.
  int fd = V4lOpenDevice(data->DevicePath, O_RDONLY);
  if (fd < 0) return K_E_FAILED;
  data->Fd = fd;
  std::vector<CameraVideoFormat> sizes;
  bool listed = device.apiVersion == 1 ? ListSizesVersion1(fd, &sizes) : ListSizesVersion2(fd, &sizes);
  // Closed before the result is checked, so a failed listing leaves no descriptor open.
  V4lIo()->Close(fd);
  data->Fd = -1;
  if (!listed) return K_E_FAILED;
  r = ListFormats(camera, sizes);
  if (r < 0) return r;
  camera->StartCapturing = V4lCameraStartCapturing;
  camera->StopCapturing = V4lCameraStopCapturing;
  camera->GetFrame = V4lCameraGetFrame;
  camera->ApplyVideoFormat = V4lCameraApplyVideoFormat;
  return 0;
}

}  // namespace

// Nodes without a usable device are skipped, but an error while listing one ends the probe and is
// returned. The ProbedDevice lasts for one pass only, so DescribeCamera has to duplicate the path
// it keeps.
extern "C" int V4lProbeDevices(KList* pDevices, CreateCameraProc createCamera) {
  for (int index = 0; index < 4; index++) {
    ProbedDevice device;
    if (!IdentifyDevice(index, &device)) continue;
    int r = DriverListCamera(pDevices, createCamera, V4lCameraFree, DescribeCamera, &device);
    if (r < 0) return r;
  }
  return 0;
}

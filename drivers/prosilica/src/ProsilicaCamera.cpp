// The cameras of the SDK: discovery, capture of one queued frame at a time, and the
// exposure and gain parameters.
#include <string.h>
#include <unistd.h>

#include <string>

#include "DriverSupport.h"
#include "KError.h"
#include "KImage.h"
#include "KMemory.h"
#include "ProsilicaDriver.h"

namespace {

// Lists the cameras the SDK finds and serves the capture, gain and exposure calls made on them,
// through the call table from ProsilicaSdk. Discovery opens a camera with monitor access to read
// its format. StartCapturing reopens it as master, settles the pixel format, allocates one buffer
// and queues it; GetFrame waits for that frame, passes its pixels to the host's image callback and
// queues it again. A camera's state lives in its DriverData: StopCapturing strips it of the frame
// and ProsilicaCameraFree releases it whole. Free has to run while the SDK is open, or the
// camera's handle is not closed.
const int kMaxCameras = 10;
// A frame normally comes well within this; a long exposure adds its own length.
const uint32_t kFrameWaitMs = 5000;
// Slept through in one-second steps by ProsilicaInitialize; 0 skips the wait.
unsigned int g_discoveryWaitSeconds = 3;

// Records the text as the current error and returns the failure code, so that a failing step can
// report and leave in one statement.
int Fail(const KChar* text) {
  KErrorSet(K_E_FAILED, text, nullptr, "Prosilica", nullptr, 0, K_FALSE);
  return K_E_FAILED;
}

// Dereferences the table without a check, so the SDK must be open. The capture entries test
// ProsilicaSdk() first; the gain, exposure and automatic-settings entries rely on their caller for
// that.
const PvApi& Sdk() { return *ProsilicaSdk(); }

ProsilicaCameraData* DataOf(Camera* camera) { return static_cast<ProsilicaCameraData*>(camera->DriverData); }

// Width, Height, FrameRate and FrameStartTriggerMode into the camera's one format;
// the rate counts only when the camera runs at a fixed rate.
int ReadVideoFormat(ProsilicaCameraData* data, CameraVideoFormat* format) {
  // The values are read into locals and the format is filled only after all four reads succeed, so
  // a failure leaves the caller's format untouched.
  uint32_t width = 0, height = 0;
  float rate = 0.0f;
  char trigger[16] = "";
  if (Sdk().PvAttrUint32Get(data->Handle, "Width", &width) != 0)
    return Fail(L"Prosilica SDK > PvAttrUint32Get(Width) call failed");
  if (Sdk().PvAttrUint32Get(data->Handle, "Height", &height) != 0)
    return Fail(L"Prosilica SDK > PvAttrUint32Get(Height) call failed");
  if (Sdk().PvAttrFloat32Get(data->Handle, "FrameRate", &rate) != 0)
    return Fail(L"Prosilica SDK > PvAttrFloat32Get(FrameRate) call failed");
  if (Sdk().PvAttrEnumGet(data->Handle, "FrameStartTriggerMode", trigger, sizeof(trigger), nullptr) != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumGet(FrameStartTriggerMode) call failed");
  // The SDK's buffer is closed off by hand before strcmp, in case the name filled all 16 bytes.
  trigger[sizeof(trigger) - 1] = '\0';
  format->Width = static_cast<int32_t>(width);
  format->Height = static_cast<int32_t>(height);
  // -1 stands for no fixed rate. A camera reporting 30 fps in "FixedRate" gives 30, and the same
  // camera in "Freerun" gives -1.
  format->FrameRate = strcmp(trigger, "FixedRate") == 0 ? rate : -1.0f;
  return 0;
}

// Stops at a zero byte or at the field's size, so a 32-byte SDK field that is full and has no
// terminator is still read within its bounds. Going through unsigned char keeps bytes above 127
// from turning into negative values.
std::wstring Widen(const char* text, size_t size) {
  std::wstring wide;
  for (size_t i = 0; i < size && text[i]; i++) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
  return wide;
}

void OfferEntries(Camera* camera) {
  camera->StartCapturing = ProsilicaCameraStartCapturing;
  camera->StopCapturing = ProsilicaCameraStopCapturing;
  camera->GetFrame = ProsilicaCameraGetFrame;
  camera->GetAutomaticSettings = ProsilicaCameraGetAutomaticSettings;
  camera->SetAutomaticSettings = ProsilicaCameraSetAutomaticSettings;
  camera->GetGain = ProsilicaCameraGetGain;
  camera->SetGain = ProsilicaCameraSetGain;
  camera->GetGainMin = ProsilicaCameraGetGainMin;
  camera->GetGainMax = ProsilicaCameraGetGainMax;
  camera->GetExposure = ProsilicaCameraGetExposure;
  camera->SetExposure = ProsilicaCameraSetExposure;
  camera->GetExposureMin = ProsilicaCameraGetExposureMin;
  camera->GetExposureMax = ProsilicaCameraGetExposureMax;
}

// Fills in one listed camera; ProsilicaInitialize hands it to DriverListCamera with the SDK's
// record as context. Each step returns at its first failure and leaves what it has acquired in
// DriverData, where ProsilicaCameraFree finds it.
int DescribeCamera(Camera* camera, const KList* pDevices, void* context) {
  const tPvCameraInfo& info = *static_cast<const tPvCameraInfo*>(context);
  void* block = nullptr;
  if (KCAlloc(sizeof(ProsilicaCameraData), &block) < 0) return K_E_OUT_OF_MEMORY;
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(block);
  // Attached before the first step that can fail after the allocation, so that the block and a
  // handle opened later are reachable from the camera. The code counts on the block starting
  // zeroed: an empty SavedPixelFormat means never started, and a null FrameImage means no wrapper.
  camera->DriverData = data;
  camera->IsCapturing = K_FALSE;
  // The Id is "[n] name serial" within 128 characters with its terminator.
  std::wstring description = Widen(info.DisplayName, sizeof(info.DisplayName)) + L" " +
                             Widen(info.SerialString, sizeof(info.SerialString));
  // The prefix is built here only to measure it; the description is passed on without it. For
  // Count 0 the prefix "[0] " takes 4 characters, which leaves 123 for the description.
  std::wstring prefix = L"[" + std::to_wstring(pDevices->Count) + L"] ";
  if (prefix.size() + description.size() > 127) description.resize(127 - prefix.size());
  int r = DriverSetCameraId(camera, pDevices, description.c_str());
  if (r < 0) return r;
  // A copy, because the context points into an array local to ProsilicaInitialize.
  data->Info = info;
  data->UniqueId = info.UniqueId;
  // Monitor access is enough to read the format. StartSteps closes this handle and opens the
  // camera again as master.
  if (Sdk().PvCameraOpen(data->UniqueId, PV_ACCESS_MONITOR, &data->Handle) != 0) {
    // A failed open must not leave a handle behind, since Free and StartSteps close whatever is
    // not null.
    data->Handle = nullptr;
    return Fail(L"Prosilica SDK > PvCameraOpen() call failed");
  }
  CameraVideoFormat format = {};
  r = ReadVideoFormat(data, &format);
  if (r < 0) return r;
  // This is the one entry of VideoFormats, the one StartSteps later overwrites at index 0.
  r = DriverAddVideoFormat(camera, format.Width, format.Height, format.FrameRate);
  if (r < 0) return r;
  camera->CurrentVideoFormat = format;
  // Offered last, so a camera whose description failed has none of these entries set here.
  OfferEntries(camera);
  return 0;
}

// The capture format for the camera's PixelFormat, and the format it is switched to
// first (empty: none). False for a format the driver cannot hand over.
bool SettleFormat(const char* name, KPixelFormat* format, int32_t* bytesPerPixel, const char** switchTo) {
  static const char* const kToRgb[] = {"Rgba32", "Bayer8", "Bayer16", "Yuv411", "Yuv422",
                                       "Yuv444", "Bgr24",  "Rgb48",   "Bgra32"};
  *switchTo = nullptr;
  if (strcasecmp(name, "Mono8") == 0 || strcasecmp(name, "Mono16") == 0) {
    *format = kpfGrayscale;
    *bytesPerPixel = 1;
    // Mono16 is switched to Mono8 before the buffer is sized, which is why one byte per pixel
    // holds for both.
    if (strcasecmp(name, "Mono16") == 0) *switchTo = "Mono8";
    return true;
  }
  *format = kpfRgb;
  *bytesPerPixel = 3;
  // Already the delivered format, so switchTo stays null and the camera is not written to.
  if (strcasecmp(name, "Rgb24") == 0) return true;
  for (const char* other : kToRgb)
    if (strcasecmp(name, other) == 0) {
      *switchTo = "Rgb24";
      return true;
    }
  // The format and byte count have been set to the RGB values by now; they mean nothing when the
  // result is false.
  return false;
}

// Takes a camera from any earlier state to streaming, in an order the steps depend on. A failure
// returns at once without undoing the steps before it: the handle and the buffer stay in data for
// the next start, a stop or Free to release.
int StartSteps(ProsilicaCameraData* data, Camera* camera) {
  const PvApi& pv = Sdk();
  if (data->Handle) {
    // If the close fails the handle is kept, so a later start or Free can try to close it again.
    if (pv.PvCameraClose(data->Handle) != 0) return Fail(L"Prosilica SDK > PvCameraClose() call failed");
    data->Handle = nullptr;
  }
  if (pv.PvCameraOpen(data->UniqueId, PV_ACCESS_MASTER, &data->Handle) != 0) {
    data->Handle = nullptr;
    return Fail(L"Prosilica SDK > PvCameraOpen() call failed");
  }
  // The camera's present packet size is given back to the SDK as the upper limit for its
  // adjustment.
  uint32_t packetSize = 0;
  if (pv.PvAttrUint32Get(data->Handle, "PacketSize", &packetSize) != 0)
    return Fail(L"Prosilica SDK > PvAttrUint32Get(PacketSize) call failed");
  if (pv.PvCaptureAdjustPacketSize(data->Handle, packetSize) != 0)
    return Fail(L"Prosilica SDK > PvCaptureAdjustPacketSize() call failed");
  if (pv.PvAttrEnumSet(data->Handle, "AcquisitionMode", "Continuous") != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumSet(AcquisitionMode, Continuous) call failed");
  if (pv.PvAttrEnumSet(data->Handle, "FrameStartTriggerMode", "Freerun") != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumSet(FrameStartTriggerMode, Freerun) call failed");
  if (pv.PvAttrEnumSet(data->Handle, "ExposureMode", "Auto") != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumSet(ExposureMode, Auto) call failed");
  // Read after the trigger mode was set to Freerun, so the rate recorded here is -1 even if
  // discovery saw a fixed one.
  CameraVideoFormat format = {};
  int r = ReadVideoFormat(data, &format);
  if (r < 0) return r;
  camera->CurrentVideoFormat = format;
  // The list entry made at discovery is brought into line with what the camera will now deliver.
  if (camera->VideoFormats.Count > 0) camera->VideoFormats.Items[0] = format;

  char saved[16] = "";
  if (pv.PvAttrEnumGet(data->Handle, "PixelFormat", saved, sizeof(saved), nullptr) != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumGet(PixelFormat) call failed");
  saved[sizeof(saved) - 1] = '\0';
  // Only the first start sees the camera's own format; later ones see the one this
  // driver set, and saving that would lose what Free must write back.
  if (!data->SavedPixelFormat[0]) memcpy(data->SavedPixelFormat, saved, sizeof(saved));
  const char* switchTo = nullptr;
  // Works from the format just read, not from the saved one: on a second start a Bayer8 camera
  // already reports Rgb24 and needs no switch.
  if (!SettleFormat(saved, &data->PixelFormat, &data->BytesPerPixel, &switchTo))
    return Fail(L"Unsupported pixel format");
  if (switchTo && pv.PvAttrEnumSet(data->Handle, "PixelFormat", switchTo) != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumSet(PixelFormat) call failed");

  // Asked only after the pixel format is settled, because the size depends on it. A 64 by 48 image
  // takes 3072 bytes in Bayer8 but 9216 in Rgb24.
  uint32_t total = 0;
  if (pv.PvAttrUint32Get(data->Handle, "TotalBytesPerFrame", &total) != 0 || total == 0)
    return Fail(L"Prosilica SDK > PvAttrUint32Get(TotalBytesPerFrame) call failed");
  void* buffer = nullptr;
  if (KAlloc(total, &buffer) < 0) return K_E_OUT_OF_MEMORY;
  memset(&data->Frame, 0, sizeof(data->Frame));
  // From here ReleaseFrame owns the buffer's release, including after a failure in the steps
  // below.
  data->Frame.ImageBuffer = buffer;
  data->Frame.ImageBufferSize = total;

  // The frame is queued before the camera is told to send, so that a buffer is waiting for the
  // first image.
  if (pv.PvCaptureStart(data->Handle) != 0) return Fail(L"Prosilica SDK > PvCaptureStart() call failed");
  if (pv.PvCaptureQueueFrame(data->Handle, &data->Frame, nullptr) != 0)
    return Fail(L"Prosilica SDK > PvCaptureQueueFrame() call failed");
  if (pv.PvCommandRun(data->Handle, "AcquisitionStart") != 0)
    return Fail(L"Prosilica SDK > PvCommandRun(AcquisitionStart) call failed");
  return 0;
}

// Frees the wrapper before the buffer it points into. The cleared Frame has a null ImageBuffer,
// which GetFrame takes as no capture running. Start, stop and Free all pass through here, and a
// second call finds nothing left to release.
void ReleaseFrame(ProsilicaCameraData* data) {
  if (data->FrameImage) KObjectFree(data->FrameImage);
  data->FrameImage = nullptr;
  KFree(data->Frame.ImageBuffer);
  memset(&data->Frame, 0, sizeof(data->Frame));
}

// How long to wait for one frame: the usual bound plus the exposure (microseconds).
uint32_t FrameWaitMs(ProsilicaCameraData* data) {
  // With an exposure of 2000000 the wait is 5000 + 2000 = 7000 ms. The largest 32-bit exposure
  // adds about 4.29 million ms, so the sum cannot overflow or reach PV_INFINITE. If the exposure
  // cannot be read, the usual bound alone applies.
  uint32_t exposure = 0;
  if (Sdk().PvAttrUint32Get(data->Handle, "ExposureValue", &exposure) != 0) return kFrameWaitMs;
  return kFrameWaitMs + exposure / 1000;
}

// The wrapper over the frame buffer, made again when the frame's size changes.
int FrameWrapper(ProsilicaCameraData* data, HKImage* image) {
  const tPvFrame& frame = data->Frame;
  // Computed in 64 bits so that the comparison with the buffer size cannot be fooled by a wrapped
  // product: 40000 by 40000 at 3 bytes is 4.8 billion, beyond 32 bits.
  uint64_t needed = static_cast<uint64_t>(frame.Width) * frame.Height * static_cast<uint64_t>(data->BytesPerPixel);
  if (frame.Width == 0 || frame.Height == 0 || needed > frame.ImageBufferSize)
    return Fail(L"The camera delivered a frame larger than its buffer");
  if (data->FrameImage) {
    uint32_t width = 0, height = 0;
    KImageGetWidth(data->FrameImage, &width);
    KImageGetHeight(data->FrameImage, &height);
    // Only the size is compared. The buffer and pixel format change only in a new start, and that
    // drops the wrapper first through ReleaseFrame.
    if (width != frame.Width || height != frame.Height) {
      KObjectFree(data->FrameImage);
      data->FrameImage = nullptr;
    }
  }
  if (!data->FrameImage) {
    HKImage created = nullptr;
    int r = KImageCreateWrapper(data->PixelFormat, frame.Width, frame.Height,
                                frame.Width * static_cast<uint32_t>(data->BytesPerPixel), 0.0f, 0.0f,
                                frame.ImageBuffer, K_FALSE, &created);
    // FrameImage is still null here, so the next frame tries again to make the wrapper.
    if (r < 0) return r;
    data->FrameImage = created;
  }
  *image = data->FrameImage;
  return 0;
}

// Describes the wrapped frame to the host's callback, which makes the image in phImage. GetFrame
// queues the buffer again right after this returns, so the callback has to be done with the pixels
// by then.
int CopyFrame(ProsilicaCameraData* data, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  HKImage image = nullptr;
  int r = FrameWrapper(data, &image);
  if (r < 0) return r;
  void* pixels = nullptr;
  KPixelFormat format = 0;
  uint32_t width = 0, height = 0, stride = 0;
  float horizontal = 0.0f, vertical = 0.0f;
  KImageGetPixels(image, &pixels);
  KImageGetPixelFormat(image, &format);
  KImageGetWidth(image, &width);
  KImageGetHeight(image, &height);
  KImageGetStride(image, &stride);
  KImageGetHorzResolution(image, &horizontal);
  KImageGetVertResolution(image, &vertical);
  return createImageFromData(format, width, height, 0, horizontal, vertical, stride, pixels, phImage);
}

// The SDK gives both ends of the range at once and the flag picks one. On failure pValue is left
// as it was and the caller's text becomes the error.
int ReadRange(void* driverData, const char* attribute, bool maximum, int32_t* pValue, const KChar* text) {
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(driverData);
  uint32_t low = 0, high = 0;
  if (Sdk().PvAttrRangeUint32(data->Handle, attribute, &low, &high) != 0) return Fail(text);
  *pValue = static_cast<int32_t>(maximum ? high : low);
  return 0;
}

int ReadUint32(void* driverData, const char* attribute, int32_t* pValue, const KChar* text) {
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(driverData);
  uint32_t value = 0;
  if (Sdk().PvAttrUint32Get(data->Handle, attribute, &value) != 0) return Fail(text);
  *pValue = static_cast<int32_t>(value);
  return 0;
}

// The value is not compared with the attribute's range here; a refusal by the SDK is reported with
// the caller's text.
int WriteUint32(void* driverData, const char* attribute, const int32_t* pValue, const KChar* text) {
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(driverData);
  if (Sdk().PvAttrUint32Set(data->Handle, attribute, static_cast<uint32_t>(*pValue)) != 0) return Fail(text);
  return 0;
}

}  // namespace

extern "C" {

void ProsilicaSetDiscoveryWaitForTests(unsigned int seconds) { g_discoveryWaitSeconds = seconds; }

// Loads and starts the SDK, waits for cameras to answer, then lists them. A failure returns at
// once and leaves the SDK open; the plug-in's Initialize calls ProsilicaUninitialize in that case.
int ProsilicaInitialize(KList* pDevices, CreateCameraProc createCamera) {
  if (ProsilicaLoadSdk() < 0) return Fail(L"Prosilica SDK > cannot find library \"libPvAPI.so\"");
  if (Sdk().PvInitialize() != 0) return Fail(L"Prosilica SDK > PvInitialize() call failed");
  // Cameras on the network answer discovery within a few seconds.
  for (unsigned int i = 0; i < g_discoveryWaitSeconds; i++) sleep(1);
  tPvCameraInfo list[kMaxCameras] = {};
  uint32_t count = Sdk().PvCameraList(list, kMaxCameras, nullptr);
  // Keeps the loop within the array whatever count the SDK returns.
  if (count > static_cast<uint32_t>(kMaxCameras)) count = kMaxCameras;
  for (uint32_t i = 0; i < count; i++) {
    int r = DriverListCamera(pDevices, createCamera, ProsilicaCameraFree, DescribeCamera, &list[i]);
    // One camera that cannot be listed ends the whole initialization; the ones before it are not
    // taken out of pDevices here.
    if (r < 0) return r;
  }
  return 0;
}

int ProsilicaUninitialize(void) {
  // The SDK is shut down while its code is still loaded. On a second call ProsilicaSdk() is null
  // and nothing happens.
  if (ProsilicaSdk()) Sdk().PvUnInitialize();
  ProsilicaUnloadSdk();
  return 0;
}

int ProsilicaCameraStartCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData || !ProsilicaSdk()) return K_E_FAILED;
  ProsilicaCameraData* data = DataOf(pCamera);
  // A start without a stop before it would otherwise lose the earlier buffer when StartSteps
  // allocates a new one.
  ReleaseFrame(data);
  return StartSteps(data, pCamera);
}

int ProsilicaCameraStopCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData || !ProsilicaSdk()) return K_E_FAILED;
  ProsilicaCameraData* data = DataOf(pCamera);
  const PvApi& pv = Sdk();
  // All three steps are tried even when one fails, and the last failure sets the error text. The
  // buffer is released after them, because the SDK may write to it while it is queued.
  int r = 0;
  if (pv.PvCaptureQueueClear(data->Handle) != 0) r = Fail(L"Prosilica SDK > PvCaptureQueueClear() call failed");
  if (pv.PvCommandRun(data->Handle, "AcquisitionStop") != 0)
    r = Fail(L"Prosilica SDK  > PvCommandRun(AcquisitionStop) call failed");
  if (pv.PvCaptureEnd(data->Handle) != 0) r = Fail(L"Prosilica SDK > PvCaptureEnd() call failed");
  ReleaseFrame(data);
  return r;
}

// Returns 0 without an image on a timeout or an incomplete frame, so the caller tells success by
// phImage. It must hold null on entry: it is not cleared here, and the failure path below frees
// whatever it holds.
int ProsilicaCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  if (!pCamera || !pCamera->DriverData || !ProsilicaSdk() || !phImage || !createImageFromData) return K_E_FAILED;
  ProsilicaCameraData* data = DataOf(pCamera);
  // No buffer means no capture has been set up, so there is no frame to wait for.
  if (!data->Frame.ImageBuffer) return K_E_FAILED;
  const PvApi& pv = Sdk();
  tPvErr waited = pv.PvCaptureWaitForFrameDone(data->Handle, &data->Frame, FrameWaitMs(data));
  // No frame yet: it stays queued and the caller asks again.
  if (waited == PV_ERR_TIMEOUT) return 0;
  if (waited != 0) return Fail(L"Prosilica SDK > PvCaptureWaitForFrameDone() call failed");
  int r = 0;
  // A frame with missing packets is never handed out; it goes back to be filled again.
  if (data->Frame.Status == PV_ERR_SUCCESS) r = CopyFrame(data, phImage, createImageFromData);
  if (pv.PvCaptureQueueFrame(data->Handle, &data->Frame, nullptr) != 0) {
    // A failure hands out no image: the host keeps none when the result is negative.
    if (*phImage) KObjectFree(*phImage);
    *phImage = nullptr;
    return Fail(L"Prosilica SDK > PvCaptureQueueFrame() call failed");
  }
  // A failure to make the image is returned only now, after the frame went back into the queue, so
  // the next call has a frame to wait for.
  return r;
}

// Writes the camera's own pixel format back if a start had saved one, closes the camera and
// releases its data and fields. The Camera record itself is not freed.
int ProsilicaCameraFree(Camera* pCamera) {
  if (!pCamera) return 0;
  ProsilicaCameraData* data = DataOf(pCamera);
  int r = 0;
  if (data && ProsilicaSdk() && data->Handle) {
    // Whatever the camera answers, everything of it is released below.
    if (data->SavedPixelFormat[0] && Sdk().PvAttrEnumSet(data->Handle, "PixelFormat", data->SavedPixelFormat) != 0)
      r = Fail(L"Prosilica SDK > PvAttrEnumSet(PixelFormat) call failed");
    if (Sdk().PvCameraClose(data->Handle) != 0) r = Fail(L"Prosilica SDK > PvCameraClose() call failed");
  }
  if (data) {
    ReleaseFrame(data);
    KFree(data);
    // Makes a second Free skip the data that is already gone.
    pCamera->DriverData = nullptr;
  }
  DriverFreeCameraFields(pCamera);
  return r;
}

int ProsilicaCameraGetAutomaticSettings(void* driverData, int32_t* pValue) {
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(driverData);
  // Only the exact mode "Auto" reads as 1; any other mode the camera reports reads as 0.
  char mode[128] = "";
  if (Sdk().PvAttrEnumGet(data->Handle, "ExposureMode", mode, sizeof(mode), nullptr) != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumGet() call failed");
  mode[sizeof(mode) - 1] = '\0';
  *pValue = strcmp(mode, "Auto") == 0 ? 1 : 0;
  return 0;
}

// Any value other than 0 selects "Auto", and 0 selects "Manual".
int ProsilicaCameraSetAutomaticSettings(void* driverData, int32_t* pValue) {
  ProsilicaCameraData* data = static_cast<ProsilicaCameraData*>(driverData);
  if (Sdk().PvAttrEnumSet(data->Handle, "ExposureMode", *pValue ? "Auto" : "Manual") != 0)
    return Fail(L"Prosilica SDK > PvAttrEnumSet(ExposureMode) call failed");
  return 0;
}

int ProsilicaCameraGetGain(void* d, int32_t* p) {
  return ReadUint32(d, "GainValue", p, L"Prosilica SDK > PvAttrUint32Get(GainValue) call failed");
}
int ProsilicaCameraSetGain(void* d, int32_t* p) {
  return WriteUint32(d, "GainValue", p, L"Prosilica SDK > PvAttrUint32Set(GainValue) call failed");
}
int ProsilicaCameraGetGainMin(void* d, int32_t* p) {
  return ReadRange(d, "GainValue", false, p, L"Prosilica SDK > PvAttrRangeUint32(GainValue) call failed");
}
int ProsilicaCameraGetGainMax(void* d, int32_t* p) {
  return ReadRange(d, "GainValue", true, p, L"Prosilica SDK > PvAttrRangeUint32(GainValue) call failed");
}
// In microseconds, the unit FrameWaitMs also reads: 2000000 is two seconds.
int ProsilicaCameraGetExposure(void* d, int32_t* p) {
  return ReadUint32(d, "ExposureValue", p, L"Prosilica SDK > PvAttrUint32Get(ExposureValue) call failed");
}
int ProsilicaCameraSetExposure(void* d, int32_t* p) {
  return WriteUint32(d, "ExposureValue", p, L"Prosilica SDK > PvAttrUint32Set(ExposureValue) call failed");
}
int ProsilicaCameraGetExposureMin(void* d, int32_t* p) {
  return ReadRange(d, "ExposureValue", false, p, L"Prosilica SDK > PvAttrRangeUint32(ExposureValue) call failed");
}
int ProsilicaCameraGetExposureMax(void* d, int32_t* p) {
  return ReadRange(d, "ExposureValue", true, p, L"Prosilica SDK > PvAttrRangeUint32(ExposureValue) call failed");
}

}  // extern "C"

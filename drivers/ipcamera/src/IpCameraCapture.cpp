// The capture thread and its hand-over. Three threads meet per camera: the host's,
// which starts, stops and asks for frames; this capture thread; and the RTP
// receiver's. The mutex guards the flags and the handed image; the condition wakes a
// waiting GetFrame when a picture is handed over or the stream ends.
#include "IpCamera.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DriverSupport.h"
#include "KFlat.h"
#include "KImage.h"
#include "KObject.h"
#include "RtpDecoders.h"
#include "RtpReceiver.h"

using Kestrel::Flat::Fail;
using Clock = std::chrono::steady_clock;

enum CodecKind { kCodecNone = -1, kCodecH264 = 0, kCodecJpeg = 1 };

// Prepare fills the receiver, decoder and keep-alive fields before the thread starts, and Stop
// clears them after joining it, so the capture thread reads them without the mutex. Running,
// Wanted, Waiting and HandedImage are shared between threads and need it.
struct IpCameraCapture {
  RtpReceiver* Receiver = nullptr;
  int32_t Codec = kCodecNone;
  H264Decoder* H264 = nullptr;
  JpegRtpDecoder* Jpeg = nullptr;
  IpCameraKeepAliveProc KeepAlive = nullptr;
  void* KeepAliveContext = nullptr;
  int32_t KeepAliveMs = IP_CAMERA_KEEP_ALIVE_MS;
  std::thread Thread;

  std::mutex Mutex;
  std::condition_variable Changed;
  bool Running = false;
  // Set by GetFrame and cleared by HandOver: pictures nobody asked for stay in FrameImage and are
  // not handed over.
  bool Wanted = false;
  int Waiting = 0;  // GetFrame calls inside the wait
  // The capture thread's own picture, which the decoder works on; only HandOver moves it to
  // HandedImage.
  HKObject FrameImage = nullptr;
  HKObject HandedImage = nullptr;
};

namespace {

const KChar kStreamEnded[] =
    L"There was some error while decoding the stream. Probably the connection with the camera was terminated.";

KResult Decode(IpCameraCapture* c, const RtpPacketHeader* packet, KResult length, int32_t* got) {
  if (c->Codec == kCodecH264 && c->H264)
    return H264DepacketizeAndDecode(c->H264, packet, (uint32_t)length, &c->FrameImage, got);
  if (c->Codec == kCodecJpeg && c->Jpeg)
    return JpegRtpDepacketizeAndDecode(c->Jpeg, packet, (int32_t)length, &c->FrameImage, got);
  // No decoder fits the codec; CaptureThread takes -8 as the end of the stream.
  return -8;
}

void HandOver(IpCameraCapture* c) {
  std::lock_guard<std::mutex> lock(c->Mutex);
  if (!c->Wanted || !c->FrameImage) return;
  // Only one picture waits at a time; a newer one replaces it.
  if (c->HandedImage) KObjectFree(c->HandedImage);
  // The image changes owner without a copy. FrameImage must become NULL, or the decoder would go
  // on working on a picture the host's thread is reading.
  c->HandedImage = c->FrameImage;
  c->FrameImage = nullptr;
  c->Wanted = false;
  c->Changed.notify_all();
}

bool StillRunning(IpCameraCapture* c) {
  std::lock_guard<std::mutex> lock(c->Mutex);
  return c->Running;
}

void CaptureThread(IpCameraCapture* c) {
  // Both paces on the monotonic clock: the process's processor time hardly moves
  // while the camera is silent, and keep-alives must go on then.
  auto lastKeepAlive = Clock::now();
  auto lastPacket = Clock::now();
  while (StillRunning(c)) {
    auto now = Clock::now();
    if (now - lastKeepAlive >= std::chrono::milliseconds(c->KeepAliveMs)) {
      // Taken before the call, so a slow keep-alive does not lengthen the interval to the next
      // one.
      lastKeepAlive = now;
      // Runs on the capture thread, so the callback must not call IpCameraCaptureStop, which would
      // have the thread join itself.
      if (c->KeepAlive && c->KeepAlive(c->KeepAliveContext) < 0) break;
      // The keep-alive may have taken its whole bound: a stop asked for meanwhile
      // goes first.
      continue;
    }
    RtpPacketHeader* packet = nullptr;
    KResult length = RtpReceiverGetPacket(c->Receiver, &packet);
    if (length == -8 || length == K_E_ARGUMENT_NULL) break;
    // No packet this time. Other negative results are retried too, until the silence limit of
    // 10000 ms is reached.
    if (length <= 0) {
      if (Clock::now() - lastPacket >= std::chrono::milliseconds(IP_CAMERA_SILENCE_MS)) break;
      continue;
    }
    // Any packet counts, even one that yields no picture: the limit measures silence on the
    // network, not missing pictures.
    lastPacket = Clock::now();
    int32_t got = 0;
    KResult r = Decode(c, packet, length, &got);
    free(packet);
    // Only -8 ends the stream; after any other decoding failure, got alone decides whether there
    // is a picture to hand over.
    if (r == -8) break;
    if (!got) continue;
    // The receiver keeps to a stream that makes pictures.
    RtpReceiverReportPicture(c->Receiver);
    HandOver(c);
  }
  {
    std::lock_guard<std::mutex> lock(c->Mutex);
    // Also reached when the stream ends by itself: waiting GetFrame calls wake and return -7. The
    // thread object stays joinable until IpCameraCaptureStop joins it.
    c->Running = false;
    c->Changed.notify_all();
  }
  DriverThreadEnd();
}

void FreeDecoder(IpCameraCapture* c) {
  H264DecoderFree(c->H264);
  JpegRtpDecoderFree(c->Jpeg);
  c->H264 = nullptr;
  c->Jpeg = nullptr;
  c->Codec = kCodecNone;
}

KResult CopyToHost(HKObject image, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  KPixelFormat format;
  uint32_t width = 0, height = 0, stride = 0;
  float horz = 0, vert = 0;
  void* pixels = nullptr;
  K_TRY(KImageGetPixelFormat(image, &format));
  K_TRY(KImageGetWidth(image, &width));
  K_TRY(KImageGetHeight(image, &height));
  K_TRY(KImageGetStride(image, &stride));
  K_TRY(KImageGetHorzResolution(image, &horz));
  K_TRY(KImageGetVertResolution(image, &vert));
  K_TRY(KImageGetPixels(image, &pixels));
  return createImageFromData(format, width, height, 0, horz, vert, stride, pixels, phImage);
}

}  // namespace

int32_t IpCameraKeepAliveIntervalMs(int32_t sessionTimeoutS) {
  // Half the timeout in milliseconds: 8 s gives 4000, while 10 s gives 5000, which is not below
  // the limit, so 5000 is used, as it is for 60 s.
  if (sessionTimeoutS > 0 && sessionTimeoutS * 500 < IP_CAMERA_KEEP_ALIVE_MS) return sessionTimeoutS * 500;
  return IP_CAMERA_KEEP_ALIVE_MS;
}

KResult IpCameraCaptureCreate(IpCameraCapture** ppCapture) {
  return Kestrel::Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppCapture);
    *ppCapture = new IpCameraCapture();
    return K_OK;
  });
}

void IpCameraCaptureDestroy(IpCameraCapture* capture) {
  if (!capture) return;
  // The thread must be joined first: destroying a joinable std::thread ends the process.
  IpCameraCaptureStop(capture);
  delete capture;
}

KResult IpCameraCapturePrepare(IpCameraCapture* c, const IpCameraStream* stream) {
  if (!c || !stream) return Kestrel::Flat::FailNull(c ? L"stream" : L"capture");
  if (!stream->RtpMap || !stream->Url) return Kestrel::Flat::FailNull(L"stream");
  // Looks for the codec name anywhere in the rtpmap, so "96 H264/90000" matches whatever its
  // payload number; the case must match.
  if (strstr(stream->RtpMap, "H264/90000")) {
    K_TRY(H264DecoderCreate(stream->Fmtp ? stream->Fmtp : "", &c->H264));
    c->Codec = kCodecH264;
  } else if (strstr(stream->RtpMap, "JPEG/90000")) {
    K_TRY(JpegRtpDecoderCreate(&c->Jpeg));
    c->Codec = kCodecJpeg;
  } else {
    return Fail(K_E_NOT_SUPPORTED, L"Codec not supported");
  }
  KResult r = RtpReceiverCreateEx(stream->Url, stream->ClientPort, stream->PayloadType, stream->ServerRtpPort,
                                  &c->Receiver);
  if (r < 0) {
    // Without a receiver the decoder is given back, so a failed Prepare leaves neither behind.
    FreeDecoder(c);
    return r;
  }
  c->KeepAlive = stream->KeepAlive;
  c->KeepAliveContext = stream->KeepAliveContext;
  c->KeepAliveMs = IpCameraKeepAliveIntervalMs(stream->SessionTimeoutS);
  return K_OK;
}

KResult IpCameraCaptureRun(IpCameraCapture* c) {
  return Kestrel::Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(c);
    // A thread that ended by itself is still joinable, so a new run needs IpCameraCaptureStop and
    // another Prepare first.
    K_CHECK(c->Receiver && !c->Thread.joinable(), K_E_INVALID_OPERATION, L"The capture is not prepared");
    {
      std::lock_guard<std::mutex> lock(c->Mutex);
      // Set before the thread exists; otherwise its first look at the flag could find it false and
      // end at once.
      c->Running = true;
      c->Wanted = false;
    }
    try {
      c->Thread = std::thread(CaptureThread, c);
    } catch (...) {
      std::lock_guard<std::mutex> lock(c->Mutex);
      c->Running = false;
      throw;
    }
    return K_OK;
  });
}

KResult IpCameraCaptureGetFrame(IpCameraCapture* c, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  if (!c || !phImage || !createImageFromData) return Kestrel::Flat::FailNull(c ? L"phImage" : L"capture");
  *phImage = nullptr;
  HKObject image = nullptr;
  {
    std::unique_lock<std::mutex> lock(c->Mutex);
    if (!c->Running) return Fail(-7, kStreamEnded);
    c->Wanted = true;
    c->Waiting++;
    // The wait ends with a picture, with the end of the stream or after 5000 ms; a wake-up for
    // another reason goes back to waiting.
    c->Changed.wait_for(lock, std::chrono::milliseconds(IP_CAMERA_FRAME_WAIT_MS),
                        [&] { return c->HandedImage || !c->Running; });
    image = c->HandedImage;
    c->HandedImage = nullptr;
    c->Waiting--;
    // The last caller to leave empty-handed withdraws the request, so no picture is put aside for
    // a later call to receive stale.
    if (c->Waiting == 0 && !image) c->Wanted = false;
    bool ended = !c->Running;
    // Wakes IpCameraCaptureStop, which may be waiting for Waiting to reach 0.
    c->Changed.notify_all();
    if (!image) return ended ? Fail(-7, kStreamEnded) : K_OK;
  }
  // Done outside the mutex, so the host's callback does not hold up the capture thread; the image
  // belongs to this call alone by now.
  KResult r = CopyToHost(image, phImage, createImageFromData);
  KObjectFree(image);
  return r;
}

void IpCameraCaptureStop(IpCameraCapture* c) {
  if (!c) return;
  {
    std::unique_lock<std::mutex> lock(c->Mutex);
    c->Running = false;
    c->Changed.notify_all();
  }
  // The receiver's wait is bounded, so the thread sees the cleared flag within it.
  if (c->Thread.joinable()) c->Thread.join();
  {
    std::unique_lock<std::mutex> lock(c->Mutex);
    // GetFrame calls still inside the wait use the mutex and the condition, so the capture must
    // not be torn down before they have left.
    c->Changed.wait(lock, [&] { return c->Waiting == 0; });
    if (c->HandedImage) KObjectFree(c->HandedImage);
    c->HandedImage = nullptr;
    c->Wanted = false;
  }
  // Only after the join, since the capture thread uses the receiver and the decoder without a
  // lock.
  RtpReceiverFree(c->Receiver);
  c->Receiver = nullptr;
  FreeDecoder(c);
  if (c->FrameImage) KObjectFree(c->FrameImage);
  c->FrameImage = nullptr;
  c->KeepAlive = nullptr;
  c->KeepAliveContext = nullptr;
}

int32_t IpCameraCaptureStopWithin(IpCameraCapture* c, int32_t boundMs) {
  // The bound does not cut the stop short, it only measures it: of 3000 ms, a stop that takes 1200
  // leaves about 1800, and one that takes 3500 leaves 0.
  auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  IpCameraCaptureStop(c);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? (int32_t)left : 0;
}

KBool IpCameraCaptureIsRunning(IpCameraCapture* c) {
  if (!c) return 0;
  std::lock_guard<std::mutex> lock(c->Mutex);
  return c->Running ? 1 : 0;
}

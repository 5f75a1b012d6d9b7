#include "PictureDelivery.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "KFlat.h"
#include "KImage.h"
#include "KPixelFormat.h"

namespace Kestrel {
namespace Rtsp {

KResult OpenDecoderCore(DecoderCore* core, int codecId, const wchar_t* missingText, const uint8_t* extradata,
                        int extradataLength) {
  core->Codec = avcodec_find_decoder((AVCodecID)codecId);
  if (!core->Codec) return Flat::Fail(K_E_FAILED, missingText);
  core->Context = avcodec_alloc_context3(core->Codec);
  core->Frame = av_frame_alloc();
  if (!core->Context || !core->Frame) return Flat::Fail(K_E_OUT_OF_MEMORY);
  // Both decoders are given whole frames only: a picture is decoded once its last
  // packet is in, never from a partial buffer.
  if (extradataLength > 0) {
    core->Context->extradata = (uint8_t*)av_mallocz((size_t)extradataLength + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!core->Context->extradata) return Flat::Fail(K_E_OUT_OF_MEMORY);
    memcpy(core->Context->extradata, extradata, (size_t)extradataLength);
    core->Context->extradata_size = extradataLength;
  }
  // A camera stream is watched live: skip pictures nothing refers to when late, hide
  // damage from lost packets, and hand each picture out as soon as it is decoded.
  core->Context->skip_frame = AVDISCARD_NONREF;
  core->Context->error_concealment = FF_EC_GUESS_MVS;
  core->Context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(core->Context, core->Codec, nullptr) < 0) return Flat::Fail(K_E_FAILED, L"Could not open codec");
  return K_OK;
}

void CloseDecoderCore(DecoderCore* core) {
  avcodec_free_context(&core->Context);
  av_frame_free(&core->Frame);
  av_frame_free(&core->Rgb);
  sws_freeContext(core->Scaler);
  core->Scaler = nullptr;
}

namespace {

// The frame image at the picture's size, re-created when the size changed.
KResult FrameImageFor(int width, int height, HKObject* phFrameImage) {
  if (*phFrameImage) {
    uint32_t w = 0, h = 0;
    KImageGetWidth(*phFrameImage, &w);
    KImageGetHeight(*phFrameImage, &h);
    if ((int)w == width && (int)h == height) return K_OK;
    KObjectFree(*phFrameImage);
    *phFrameImage = nullptr;
  }
  return KImageCreate(kpfRgb, (uint32_t)width, (uint32_t)height, 0, 72.0f, 72.0f, phFrameImage);
}

// The RGB picture at the decoded size. libswscale's vector code may write past the
// end of a row, so it converts into its own padded frame, never straight into the image.
KResult RgbFrameFor(DecoderCore* core, int width, int height) {
  AVFrame* rgb = core->Rgb;
  if (rgb && rgb->width == width && rgb->height == height) return K_OK;
  av_frame_free(&core->Rgb);
  rgb = core->Rgb = av_frame_alloc();
  if (!rgb) return Flat::Fail(K_E_OUT_OF_MEMORY);
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = width;
  rgb->height = height;
  if (av_frame_get_buffer(rgb, 0) < 0) return Flat::Fail(K_E_OUT_OF_MEMORY);
  return K_OK;
}

// The matrix and range follow the picture's tags, as FFmpeg's own conversion does:
// HD cameras send BT.709, and BT.601 coefficients turn its colours visibly off. An
// untagged matrix gets the scaler's default (BT.601), an untagged range the one the
// pixel format implies (full for the JPEG formats).
void UseTaggedColours(SwsContext* scaler, const AVFrame* f) {
  int* inTable;
  int* outTable;
  int inFull, outFull, brightness, contrast, saturation;
  if (sws_getColorspaceDetails(scaler, &inTable, &inFull, &outTable, &outFull, &brightness, &contrast,
                               &saturation) < 0)
    return;
  const int* tagged = sws_getCoefficients(f->colorspace);
  if (f->color_range != AVCOL_RANGE_UNSPECIFIED) inFull = f->color_range == AVCOL_RANGE_JPEG;
  sws_setColorspaceDetails(scaler, tagged, inFull, tagged, outFull, brightness, contrast, saturation);
}

// The scaler for the picture, made anew only when size, format or colour tags change.
KResult ScalerFor(DecoderCore* core, const AVFrame* f) {
  ScalerKey key{f->width, f->height, f->format, f->colorspace, f->color_range};
  if (core->Scaler && key == core->Key) return K_OK;
  sws_freeContext(core->Scaler);
  core->Scaler = sws_getContext(f->width, f->height, (AVPixelFormat)f->format, f->width, f->height, AV_PIX_FMT_RGB24,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!core->Scaler) return Flat::Fail(K_E_FAILED, L"Could not convert the decoded picture");
  UseTaggedColours(core->Scaler, f);
  core->Key = key;
  return K_OK;
}

// Converts once and copies row by row: the image's rows may be padded past width x 3.
KResult Deliver(DecoderCore* core, HKObject* phFrameImage) {
  AVFrame* f = core->Frame;
  if (f->width <= 0 || f->height <= 0) return Flat::Fail(K_E_FAILED, L"Decoded picture has no size");
  K_TRY(RgbFrameFor(core, f->width, f->height));
  K_TRY(ScalerFor(core, f));
  if (sws_scale(core->Scaler, f->data, f->linesize, 0, f->height, core->Rgb->data, core->Rgb->linesize) != f->height)
    return Flat::Fail(K_E_FAILED, L"Could not convert the decoded picture");
  K_TRY(FrameImageFor(f->width, f->height, phFrameImage));
  uint8_t* pixels = nullptr;
  uint32_t stride = 0;
  K_TRY(KImageGetPixels(*phFrameImage, (void**)&pixels));
  K_TRY(KImageGetStride(*phFrameImage, &stride));
  size_t rowBytes = (size_t)f->width * 3;
  for (int y = 0; y < f->height; ++y)
    memcpy(pixels + (size_t)y * stride, core->Rgb->data[0] + (size_t)y * core->Rgb->linesize[0], rowBytes);
  return K_OK;
}

}  // namespace

KResult DecodeAndDeliver(DecoderCore* core, const uint8_t* data, int length, HKObject* phFrameImage,
                         int32_t* pGotPicture) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return Flat::Fail(K_E_OUT_OF_MEMORY);
  packet->data = const_cast<uint8_t*>(data);
  packet->size = length;
  int sent = avcodec_send_packet(core->Context, packet);
  av_packet_free(&packet);
  if (sent < 0 && sent != AVERROR(EAGAIN)) return Flat::Fail(K_E_FAILED, L"Could not decode the frame");
  KResult result = K_OK;
  while (avcodec_receive_frame(core->Context, core->Frame) == 0) {
    // A picture the decoder had to patch up (lost or damaged data concealed) or built
    // on a reference it never had is not handed out as a new frame.
    bool broken = core->Frame->decode_error_flags != 0 || (core->Frame->flags & AV_FRAME_FLAG_CORRUPT);
    if (broken) {
      result = Flat::Fail(K_E_FAILED, L"Damaged picture, dropped");
    } else {
      result = Deliver(core, phFrameImage);
      if (result >= 0) *pGotPicture = 1;
    }
    av_frame_unref(core->Frame);
    if (result < 0 && !broken) break;
  }
  return result;
}

}  // namespace Rtsp
}  // namespace Kestrel

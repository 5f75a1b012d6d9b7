// JPEG over RTP (RFC 2435): each frame's packets carry a main header and scan data;
// the first packet rebuilds the JPEG headers, the marker packet ends the image, which
// libavcodec's MJPEG decoder then decodes.
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "JpegAssembly.h"
#include "JpegHeaders.h"
#include "KFlat.h"

using Kestrel::Flat::Fail;

namespace {

struct MainHeader {
  uint32_t Offset = 0;
  int Type = 0, Q = 0, Width = 0, Height = 0;
  int RestartInterval = 0;
};

KResult Drop(JpegRtpDecoder* d, const wchar_t* why) {
  d->Image.Clear();
  d->Assembling = false;
  return Fail(K_E_FAILED, why);
}

const uint8_t* CachedTables(JpegRtpDecoder* d, int q) {
  if (!d->QuantTableBuilt[q]) {
    Kestrel::Rtsp::JpegQuantTablesForQ(q, d->QuantTables[q]);
    d->QuantTableBuilt[q] = true;
  }
  return d->QuantTables[q];
}

// The tables header of a first packet with Q of 128 or more; pos moves past it.
KResult ReadTables(const uint8_t* p, int length, int* pos, int q, Kestrel::Rtsp::JpegFrameHeader* h) {
  if (length - *pos < 4) return Fail(K_E_FAILED, L"Empty packet");
  int precision = p[*pos + 1];
  int tableLength = (p[*pos + 2] << 8) | p[*pos + 3];
  *pos += 4;
  if (tableLength > length - *pos || (q == 255 && tableLength == 0)) return Fail(K_E_FAILED, L"Empty packet");
  h->LumaBytes = (precision & 1) ? 128 : 64;
  h->ChromaBytes = (precision & 2) ? 128 : 64;
  if (tableLength < h->LumaBytes) return Fail(K_E_FAILED, L"No qtable");
  h->Luma = p + *pos;
  h->Chroma = p + *pos + h->LumaBytes;
  if (tableLength < h->LumaBytes + h->ChromaBytes) {
    // One table only: both components use it (ffmpeg's encoder sends one when its
    // luminance and chrominance matrices are the same).
    h->Chroma = h->Luma;
    h->ChromaBytes = h->LumaBytes;
  }
  *pos += tableLength;
  return K_OK;
}

KResult StartImage(JpegRtpDecoder* d, const MainHeader& m, const uint8_t* p, int length, int* pos,
                   uint32_t timestamp) {
  Kestrel::Rtsp::JpegFrameHeader h;
  h.Type = m.Type;
  h.Width = m.Width;
  h.Height = m.Height;
  h.RestartInterval = m.RestartInterval;
  if (m.Q >= 128) {
    K_TRY(ReadTables(p, length, pos, m.Q, &h));
  } else {
    h.Luma = CachedTables(d, m.Q);
    h.Chroma = h.Luma + 64;
  }
  d->LastWidth = m.Width;
  d->LastHeight = m.Height;
  d->Image.Clear();
  if (!Kestrel::Rtsp::JpegWriteHeaders(h, &d->Image)) return Drop(d, L"Frame too large, dropped");
  d->Assembling = true;
  d->NextOffset = 0;
  d->Timestamp = timestamp;
  return K_OK;
}

KResult ReadMainHeader(JpegRtpDecoder* d, const uint8_t* p, int length, int* pos, MainHeader* m) {
  if (length < 8) return Fail(K_E_FAILED, L"Empty packet");
  m->Offset = (uint32_t)(p[1] << 16 | p[2] << 8 | p[3]);
  m->Type = p[4];
  m->Q = p[5];
  m->Width = p[6] ? p[6] * 8 : d->LastWidth;
  m->Height = p[7] ? p[7] * 8 : d->LastHeight;
  if (!m->Width || !m->Height) return Fail(K_E_FAILED, L"Invalid width ang height");
  *pos = 8;
  if (m->Type >= 64) {
    if (length - *pos < 4) return Fail(K_E_FAILED, L"Empty packet");
    m->RestartInterval = (p[8] << 8) | p[9];
    *pos += 4;
  }
  return K_OK;
}

}  // namespace

namespace Kestrel {
namespace Rtsp {

KResult JpegAssemblePacket(JpegRtpDecoder* d, const RtpPacketHeader* packet, int32_t length, bool* pComplete) {
  *pComplete = false;
  const uint8_t* p = nullptr;
  int32_t n = 0;
  if (RtpPacketGetPayload(packet, length, &p, &n) < 0) return Fail(K_E_FAILED, L"Empty packet");
  if (n == 0) return K_OK;
  MainHeader m;
  int pos = 0;
  K_TRY(ReadMainHeader(d, p, n, &pos, &m));
  if (m.Offset == 0) {
    K_TRY(StartImage(d, m, p, n, &pos, packet->Timestamp));
  } else if (!d->Assembling || m.Offset != d->NextOffset || packet->Timestamp != d->Timestamp) {
    // A hole in the offsets: the image would decode as garbage, so it is dropped.
    if (d->Assembling) return Drop(d, L"JPEG frame incomplete, dropped");
    return Fail(K_E_FAILED, L"JPEG frame incomplete, dropped");
  }
  if (!d->Image.Append(p + pos, n - pos)) return Drop(d, L"Frame too large, dropped");
  d->NextOffset += (uint32_t)(n - pos);
  if (!(packet->MarkerPayloadType & 0x80)) return K_OK;
  if (!d->Image.EndsWith(0xFF, 0xD9) && !d->Image.Append({0xFF, 0xD9})) return Drop(d, L"Frame too large, dropped");
  d->Assembling = false;
  *pComplete = true;
  return K_OK;
}

}  // namespace Rtsp
}  // namespace Kestrel

KResult JpegRtpDecoderCreate(JpegRtpDecoder** ppDecoder) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(ppDecoder);
    *ppDecoder = nullptr;
    DecoderLibraryInitialize();
    JpegRtpDecoder* d = new (std::nothrow) JpegRtpDecoder;
    if (!d) return Fail(K_E_OUT_OF_MEMORY);
    KResult r = Kestrel::Rtsp::OpenDecoderCore(&d->Core, AV_CODEC_ID_MJPEG, L"Could not find MJPEG decoder", nullptr, 0);
    if (r < 0) {
      JpegRtpDecoderFree(d);
      return r;
    }
    *ppDecoder = d;
    return K_OK;
  });
}

void JpegRtpDecoderFree(JpegRtpDecoder* decoder) {
  if (!decoder) return;
  Kestrel::Rtsp::CloseDecoderCore(&decoder->Core);
  delete decoder;
}

KResult JpegRtpDepacketizeAndDecode(JpegRtpDecoder* decoder, const RtpPacketHeader* packet, int32_t length,
                                    HKObject* phFrameImage, int32_t* pGotPicture) {
  if (!decoder) return Kestrel::Flat::FailNull(L"decoder");
  if (!packet) return Kestrel::Flat::FailNull(L"packet");
  if (!phFrameImage) return Kestrel::Flat::FailNull(L"phFrameImage");
  if (!pGotPicture) return Kestrel::Flat::FailNull(L"pGotPicture");
  *pGotPicture = 0;
  bool complete = false;
  K_TRY(Kestrel::Rtsp::JpegAssemblePacket(decoder, packet, length, &complete));
  if (!complete) return K_OK;
  KResult r = Kestrel::Rtsp::DecodeAndDeliver(&decoder->Core, decoder->Image.Data(), decoder->Image.Size(),
                                              phFrameImage, pGotPicture);
  decoder->Image.Clear();
  return r;
}

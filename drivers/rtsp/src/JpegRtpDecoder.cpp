// JPEG over RTP (RFC 2435): each frame's packets carry a main header and a fragment
// of the scan data at its offset; the first packet gives what the JPEG headers are
// rebuilt from, the marker packet the scan's end. A whole frame goes to libavcodec's
// MJPEG decoder.
#include <string.h>

#include <algorithm>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "JpegAssembly.h"
#include "JpegHeaders.h"
#include "KFlat.h"

using Kestrel::Flat::Fail;
using Kestrel::Rtsp::JpegFrameHeader;
using Kestrel::Rtsp::JpegOpenFrame;

namespace {

struct MainHeader {
  uint32_t Offset = 0;
  int Type = 0, Q = 0, Width = 0, Height = 0;
  int RestartInterval = 0;
};

const uint8_t* CachedTables(JpegRtpDecoder* d, int q) {
  if (!d->QuantTableBuilt[q]) {
    Kestrel::Rtsp::JpegQuantTablesForQ(q, d->QuantTables[q]);
    d->QuantTableBuilt[q] = true;
  }
  return d->QuantTables[q];
}

// The tables header of a first packet with Q of 128 or more; pos moves past it.
KResult ReadTables(const uint8_t* p, int length, int* pos, int q, JpegFrameHeader* h) {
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

// The frame header of a first packet; pos moves past its tables, whose place in the
// payload is then *tablesAt (-1 for the standard tables of its Q, which the header
// points to).
KResult ReadFrameHeader(JpegRtpDecoder* d, const MainHeader& m, const uint8_t* p, int length, int* pos,
                        JpegFrameHeader* h, int* tablesAt) {
  h->Type = m.Type;
  h->Width = m.Width;
  h->Height = m.Height;
  h->RestartInterval = m.RestartInterval;
  *tablesAt = -1;
  if (m.Q >= 128) {
    K_TRY(ReadTables(p, length, pos, m.Q, h));
    *tablesAt = (int)(h->Luma - p);
  } else {
    h->Luma = CachedTables(d, m.Q);
    h->Chroma = h->Luma + 64;
  }
  d->LastWidth = m.Width;
  d->LastHeight = m.Height;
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

// A frame of the largest size in packets of a few hundred bytes.
const size_t kMaxFragments = 32768;

// The open frame of timestamp, opened when needed (abandoning the one numbered first
// when all are taken); nullptr when the packet is numbered before every open frame
// and none is free.
JpegOpenFrame* FrameFor(JpegRtpDecoder* d, uint32_t timestamp, int64_t number) {
  JpegOpenFrame* free = nullptr;
  JpegOpenFrame* oldest = nullptr;
  for (JpegOpenFrame& f : d->Open) {
    if (f.Used && f.Timestamp == timestamp) return &f;
    if (!f.Used) free = free ? free : &f;
    else if (!oldest || f.First < oldest->First) oldest = &f;
  }
  if (!free && number < oldest->First) return nullptr;
  JpegOpenFrame* f = free ? free : oldest;
  *f = JpegOpenFrame();
  f->Used = true;
  f->Timestamp = timestamp;
  f->First = f->Last = number;
  return f;
}

// Once the first packet has come, the fragments that do not agree with it go, and
// the scan may end with an agreeing marker packet's.
void KeepAgreeing(JpegOpenFrame* f) {
  f->HaveEnd = false;
  for (auto i = f->Fragments.begin(); i != f->Fragments.end();) {
    if (i->second.Key != f->Key) {
      i = f->Fragments.erase(i);
      continue;
    }
    f->HaveEnd = f->HaveEnd || i->second.Last;
    ++i;
  }
}

// Walks the scan from offset 0 to the end of a marker packet's fragment, taking at
// each place the copy-th fragment kept there (the last when fewer), and gives visit
// each one taken. False when a hole comes first. *more when a place on the way holds
// more than copy + 1.
template <typename Visit>
bool WalkScan(const JpegOpenFrame& f, int copy, bool* more, Visit visit) {
  *more = false;
  if (!f.HaveHeader || !f.HaveEnd) return false;
  uint32_t covered = 0;
  for (;;) {
    auto place = f.Fragments.equal_range(covered);
    if (place.first == place.second) return false;
    auto taken = place.first;
    int count = 0;
    for (auto i = place.first; i != place.second; ++i)
      if (count++ <= copy) taken = i;
    *more = *more || count > copy + 1;
    const JpegOpenFrame::Fragment& fragment = taken->second;
    visit(fragment);
    if (fragment.Last) return true;
    if (fragment.Length == fragment.ScanAt) return false;  // it leads nowhere
    covered += fragment.Length - fragment.ScanAt;
  }
}

bool IsWhole(const JpegOpenFrame& f) {
  bool more = false;
  return WalkScan(f, 0, &more, [](const JpegOpenFrame::Fragment&) {});
}

KResult Abandon(JpegOpenFrame* f, const wchar_t* why) {
  *f = JpegOpenFrame();
  return Fail(K_E_FAILED, why);
}

// Whether a fragment kept at the offset holds these bytes: a copy the network made.
bool KeptAlready(const JpegOpenFrame& f, uint32_t offset, const uint8_t* bytes, int length, int* kept) {
  *kept = 0;
  auto place = f.Fragments.equal_range(offset);
  for (auto i = place.first; i != place.second; ++i, ++*kept)
    if ((int)i->second.Length == length && memcmp(f.Data.data() + i->second.At, bytes, (size_t)length) == 0)
      return true;
  return false;
}

// Keeps the fragment (what followed its main header, scanAt bytes of tables first) at
// its offset beside those kept there; a copy of one of them changes nothing (*added
// false). The fragment must end within the largest scan its packet's header allows
// and within the image bound, and both the bytes kept and the number of fragments are
// bounded, so tiny fragments at many offsets cannot make the record of them grow
// without end.
KResult AddFragment(JpegOpenFrame* f, const MainHeader& m, JpegOpenFrame::Fragment fragment, const uint8_t* bytes,
                    int length, bool* added) {
  *added = false;
  const uint64_t bound = std::min<uint64_t>(RTP_MAX_FRAME_BYTES - 1024,
                                            (uint64_t)Kestrel::Rtsp::JpegMaxScanBytes(m.Type, m.Width, m.Height));
  const uint32_t offset = m.Offset;
  const int scan = length - (int)fragment.ScanAt;
  // A fragment out of its own bounds is refused alone: it may be another's, numbered
  // where the frame's own fragment is.
  if ((uint64_t)offset + (uint64_t)scan > bound) return Fail(K_E_FAILED, L"Frame too large, dropped");
  if (f->Data.size() + (uint64_t)length > bound || f->Fragments.size() >= kMaxFragments)
    return Abandon(f, L"Frame too large, dropped");
  int kept = 0;
  if (KeptAlready(*f, offset, bytes, length, &kept)) return K_OK;
  if (kept >= JpegOpenFrame::kCopies) return Fail(K_E_FAILED, L"JPEG packet of a place kept already, dropped");
  fragment.At = (uint32_t)f->Data.size();
  fragment.Length = (uint32_t)length;
  f->Fragments.emplace(offset, fragment);
  f->Data.insert(f->Data.end(), bytes, bytes + length);
  f->HaveEnd = f->HaveEnd || (fragment.Last && (!f->HaveHeader || fragment.Key == f->Key));
  *added = true;
  return K_OK;
}

// The image of the frame, built with the copy-th fragment at each place, into
// d->Image; false when that build is not whole. *more as WalkScan gives it.
bool BuildImage(JpegRtpDecoder* d, const JpegOpenFrame& f, int copy, bool* more) {
  d->Image.Clear();
  bool built = true;
  bool whole = WalkScan(f, copy, more, [&](const JpegOpenFrame::Fragment& fragment) {
    const uint8_t* stored = f.Data.data() + fragment.At;
    if (d->Image.Empty()) {
      JpegFrameHeader h = fragment.Header;
      if (fragment.TablesIn) {
        h.Luma = stored;
        h.Chroma = fragment.SharedTable ? stored : stored + h.LumaBytes;
      }
      built = built && Kestrel::Rtsp::JpegWriteHeaders(h, &d->Image);
    }
    built = built && d->Image.Append(stored + fragment.ScanAt, (int)(fragment.Length - fragment.ScanAt));
  });
  built = built && (d->Image.EndsWith(0xFF, 0xD9) || d->Image.Append({0xFF, 0xD9}));
  if (!whole || !built) d->Image.Clear();
  return whole && built;
}

// The whole image of a finished frame into d->Image; the frame and every older one
// still open are closed, the frame kept aside to be built otherwise.
KResult Finish(JpegRtpDecoder* d, JpegOpenFrame* f) {
  d->HadFinished = d->HaveFinished;
  d->HadFinishedTimestamp = d->FinishedTimestamp;
  d->HadFinishedLast = d->FinishedLast;
  d->HaveFinished = true;
  d->FinishedTimestamp = f->Timestamp;
  d->FinishedLast = f->Last;
  d->Built = std::move(*f);
  d->BuiltCopy = 0;
  const int64_t first = d->Built.First;
  for (JpegOpenFrame& open : d->Open)
    if (open.Used && open.First <= first) open = JpegOpenFrame();
  if (!BuildImage(d, d->Built, 0, &d->BuiltMore)) return Fail(K_E_FAILED, L"Frame too large, dropped");
  return K_OK;
}

// Whether the packet is of another stream than the frames open; if so they are
// forgotten.
void FollowStream(JpegRtpDecoder* d, const RtpPacketHeader* packet) {
  if (d->HaveStream && packet->Ssrc == d->StreamSsrc) return;
  for (JpegOpenFrame& open : d->Open) open = JpegOpenFrame();
  d->Numbers.Reset();
  d->HaveFinished = false;
  d->HaveStream = true;
  d->StreamSsrc = packet->Ssrc;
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
  FollowStream(d, packet);
  const int64_t number = d->Numbers.Extend(packet->SequenceNumber);
  // A packet of a frame finished or abandoned already: late or a duplicate.
  if (d->HaveFinished && number <= d->FinishedLast) return Fail(K_E_FAILED, L"JPEG frame incomplete, dropped");
  const uint64_t key = (uint64_t)m.Type << 48 | (uint64_t)m.Q << 32 | (uint64_t)m.Width << 16 | (uint64_t)m.Height;
  JpegOpenFrame* f = FrameFor(d, packet->Timestamp, number);
  if (!f) return Fail(K_E_FAILED, L"JPEG frame incomplete, dropped");
  if (f->HaveHeader && key != f->Key) return Fail(K_E_FAILED, L"JPEG packet of another frame, dropped");
  JpegOpenFrame::Fragment fragment;
  fragment.Key = key;
  fragment.Last = (packet->MarkerPayloadType & 0x80) != 0;
  if (m.Offset == 0) {
    // Refused before it changes anything: what came of the frame stays.
    int tablesAt = -1;
    K_TRY(ReadFrameHeader(d, m, p, n, &pos, &fragment.Header, &tablesAt));
    fragment.TablesIn = tablesAt >= 0;
    fragment.SharedTable = fragment.Header.Chroma == fragment.Header.Luma;
    // In-band tables are kept with the scan bytes, just before them.
    if (fragment.TablesIn) fragment.ScanAt = (uint32_t)(pos - tablesAt);
  }
  const int from = fragment.TablesIn ? pos - (int)fragment.ScanAt : pos;
  bool added = false;
  K_TRY(AddFragment(f, m, fragment, p + from, n - from, &added));
  if (!added) return K_OK;
  if (m.Offset == 0 && !f->HaveHeader) {
    f->HaveHeader = true;
    f->Key = key;
    KeepAgreeing(f);
  }
  f->First = std::min(f->First, number);
  f->Last = std::max(f->Last, number);
  if (!IsWhole(*f)) return K_OK;
  K_TRY(Finish(d, f));
  *pComplete = true;
  return K_OK;
}

bool JpegBuildAgain(JpegRtpDecoder* d) {
  while (d->BuiltMore) {
    ++d->BuiltCopy;
    if (BuildImage(d, d->Built, d->BuiltCopy, &d->BuiltMore)) return true;
  }
  return false;
}

void JpegReopen(JpegRtpDecoder* d) {
  if (!d->Built.Used) return;
  // A free place, or the one of the frame numbered first when that is numbered before it.
  JpegOpenFrame* slot = nullptr;
  for (JpegOpenFrame& f : d->Open)
    if (!slot || (slot->Used && (!f.Used || f.First < slot->First))) slot = &f;
  if (slot->Used && slot->First > d->Built.First) return;
  *slot = std::move(d->Built);
  d->Built = JpegOpenFrame();
  d->HaveFinished = d->HadFinished;
  d->FinishedTimestamp = d->HadFinishedTimestamp;
  d->FinishedLast = d->HadFinishedLast;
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
    // A scan whose entropy data does not decode whole is damage, not a picture to
    // conceal: the frame is then built again with other copies of its fragments.
    if (r >= 0) d->Core.Context->err_recognition |= AV_EF_EXPLODE;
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
  KResult r = K_OK;
  do {
    r = Kestrel::Rtsp::DecodeAndDeliver(&decoder->Core, decoder->Image.Data(), decoder->Image.Size(), phFrameImage,
                                        pGotPicture);
    if (*pGotPicture || r >= 0) break;
  } while (Kestrel::Rtsp::JpegBuildAgain(decoder));
  decoder->Image.Clear();
  if (*pGotPicture) decoder->PictureTimestamp = decoder->FinishedTimestamp;
  else if (r < 0) Kestrel::Rtsp::JpegReopen(decoder);  // no build of it decoded whole
  return r;
}

// H.264 over RTP (RFC 3984/6184): single NAL units, STAP-A and FU-A are rebuilt into
// Annex B access units, one per RTP timestamp, each decoded whole when its marker
// packet arrives, so a picture of several slices comes out in one piece.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "H264Assembly.h"
#include "H264ParameterSets.h"
#include "KFlat.h"
#include "RtpDigest.h"
#include "RtspText.h"

using Kestrel::Flat::Fail;
using Kestrel::Rtsp::FrameBuffer;

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

// The value of "key=value" in an fmtp text, up to ';' and trimmed; false when absent.
bool FmtpParameter(const char* fmtp, const char* key, std::string* value) {
  const char* at = Kestrel::Rtsp::FindNoCase(fmtp, key);
  if (!at) return false;
  const char* equals = strchr(at + strlen(key), '=');
  if (!equals) return false;
  const char* start = equals + 1;
  size_t length = strcspn(start, ";");
  if (length > 1023) length = 1023;
  value->assign(start, length);
  while (!value->empty() && isspace((unsigned char)value->front())) value->erase(0, 1);
  while (!value->empty() && isspace((unsigned char)value->back())) value->pop_back();
  return true;
}

// The SDP's SPS ids are known; one this decoder cannot read stands for any, so the
// session's own parameter sets are never doubted.
void NoteSessionSps(const uint8_t* set, int length, uint32_t* knownSps) {
  if (length < 1 || (set[0] & 0x1F) != 7) return;
  int id = Kestrel::Rtsp::H264SpsId(set, length);
  *knownSps |= id >= 0 ? 1u << id : ~0u;
}

KResult ParseParameterSets(const std::string& sets, FrameBuffer* out, uint32_t* knownSps) {
  size_t start = 0;
  while (start <= sets.size()) {
    size_t comma = sets.find(',', start);
    std::string set = sets.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Four characters carry at most three bytes.
    std::string decoded(set.size() / 4 * 3 + 3, '\0');
    KResult n = Base64Decode(set.c_str(), (uint8_t*)&decoded[0], (uint32_t)decoded.size());
    if (n < 0) return n;
    if (n > 0 && (!out->Append(kStartCode, 4) || !out->Append((const uint8_t*)decoded.data(), n)))
      return Fail(K_E_OUT_OF_MEMORY);
    NoteSessionSps((const uint8_t*)decoded.data(), n, knownSps);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return K_OK;
}

KResult Configure(H264Decoder* d, const char* fmtp) {
  std::string value;
  char* end = nullptr;
  if (!FmtpParameter(fmtp, "packetization-mode", &value)) return Fail(K_E_FAILED, L"Unsupported packetization mode");
  long mode = strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || mode < 0 || mode >= 2) return Fail(K_E_FAILED, L"Unsupported packetization mode");
  d->PacketizationMode = (int32_t)mode;
  if (!FmtpParameter(fmtp, "profile-level-id", &value)) return Fail(K_E_FAILED, L"No profile-level-id");
  d->ProfileLevelId = (int32_t)strtol(value.c_str(), nullptr, 16);
  if (!FmtpParameter(fmtp, "sprop-parameter-sets", &value)) return Fail(K_E_FAILED, L"No sprop-parameter-sets");
  return ParseParameterSets(value, &d->ParameterSets, &d->KnownSps);
}

bool AppendNal(FrameBuffer* au, const uint8_t* nal, int length) {
  return au->Append(kStartCode, 4) && au->Append(nal, length);
}

// Whether a parameter set from the stream is one to take (anything else is); an SPS
// taken becomes known for the PPSs after it.
bool TakesParameterSet(H264Decoder* d, const uint8_t* nal, int length) {
  int type = length > 0 ? nal[0] & 0x1F : 0;
  if (type == 8) return Kestrel::Rtsp::H264ValidPps(nal, length, d->KnownSps);
  if (type != 7) return true;
  int id = Kestrel::Rtsp::H264SpsId(nal, length);
  if (id < 0) return false;
  d->KnownSps |= 1u << id;
  return true;
}

// A unit of an aggregate or fragments into the access unit; an invalid parameter set
// among them is left out.
bool AppendUnit(H264Decoder* d, const uint8_t* nal, int length) {
  return !TakesParameterSet(d, nal, length) || AppendNal(&d->AccessUnit, nal, length);
}

KResult TooLarge(FrameBuffer* buffer) {
  buffer->Clear();
  return Fail(K_E_FAILED, L"Frame too large, dropped");
}

KResult AppendStapA(H264Decoder* d, const uint8_t* payload, int length) {
  int at = 1;
  while (length - at > 2) {
    int size = (payload[at] << 8) | payload[at + 1];
    at += 2;
    if (size > length - at) break;
    if (size > 0 && !AppendUnit(d, payload + at, size)) return TooLarge(&d->AccessUnit);
    at += size;
  }
  return K_OK;
}

KResult AppendFuA(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence) {
  if (length < 2) return Fail(K_E_FAILED, L"Unsupported NAL unit type, skipping");
  uint8_t indicator = payload[0], header = payload[1];
  bool start = (header & 0x80) != 0, end = (header & 0x40) != 0;
  if (start) {
    // A new start while a unit is open means the old one lost its end: it is
    // dropped and the new one assembled, rather than losing both.
    d->Fu.Clear();
    uint8_t nalHeader = (uint8_t)((indicator & 0xE0) | (header & 0x1F));
    d->Fu.Append(&nalHeader, 1);
  } else if (d->Fu.Empty()) {
    return Fail(K_E_FAILED, L"Buffer is empty while receiving non start FU-A");
  } else if (sequence != d->FuNextSequence) {
    // A fragment went missing: the rest of this unit would decode as garbage.
    d->Fu.Clear();
    return Fail(K_E_FAILED, L"Buffer is empty while receiving non start FU-A");
  }
  d->FuNextSequence = (uint16_t)(sequence + 1);
  if (!d->Fu.Append(payload + 2, length - 2)) return TooLarge(&d->Fu);
  if (!end) return K_OK;
  bool appended = AppendUnit(d, d->Fu.Data(), d->Fu.Size());
  d->Fu.Clear();
  return appended ? K_OK : TooLarge(&d->AccessUnit);
}

KResult DecodeAccessUnit(H264Decoder* d, HKObject* phFrameImage, int32_t* pGotPicture) {
  if (d->AccessUnit.Empty()) return K_OK;
  d->Last.Undoable = false;
  d->HaveClosed = true;
  d->ClosedTimestamp = d->AccessUnitTimestamp;
  KResult r = Kestrel::Rtsp::DecodeAndDeliver(&d->Core, d->AccessUnit.Data(), d->AccessUnit.Size(), phFrameImage,
                                              pGotPicture);
  d->AccessUnit.Clear();
  if (!*pGotPicture) return r;
  // Decoded all the same, so the codec's references stay whole, but a live picture
  // never goes back to one numbered before one already shown.
  if (d->HavePicture && d->AccessUnitFirst <= d->PictureNumber) {
    *pGotPicture = 0;
    return Fail(K_E_FAILED, L"Picture older than one handed out, dropped");
  }
  d->HavePicture = true;
  d->PictureNumber = d->AccessUnitFirst;
  d->PictureTimestamp = d->AccessUnitTimestamp;
  return r;
}

KResult OpenCore(H264Decoder* d) {
  return Kestrel::Rtsp::OpenDecoderCore(&d->Core, AV_CODEC_ID_H264, L"Could not find h264 decoder",
                                        d->ParameterSets.Data(), d->ParameterSets.Size());
}

// A packet of another SSRC starts afresh: what the other sender left (open units, the
// timestamps decoded, and in the codec the parameter sets and pictures its NAL units
// set, which a stranger's packets may have made up) would spoil or block the new
// stream's pictures. The codec is opened again with the session's parameter sets.
KResult FollowStream(H264Decoder* d, const RtpPacketHeader* packet) {
  if (d->HaveStream && packet->Ssrc == d->StreamSsrc) return K_OK;
  const bool reopen = d->HaveStream;
  d->HaveStream = true;
  d->StreamSsrc = packet->Ssrc;
  if (!reopen) return K_OK;
  d->Fu.Clear();
  d->AccessUnit.Clear();
  d->Held.clear();
  d->Doubtful.clear();
  d->HaveClosed = false;
  d->Numbers.Reset();
  d->HaveTaken = false;
  d->Last = H264Decoder::TakenLast();
  d->HavePicture = false;
  Kestrel::Rtsp::CloseDecoderCore(&d->Core);
  return OpenCore(d);
}

// A NAL unit header a picture of the stream can hold: the forbidden bit clear, a type
// this decoder takes (the reserved ones and those of the SVC and MVC extensions it
// does not), and a reference mark its type allows: parameter sets and IDR slices are
// referred to, SEI, delimiters and filler never are.
KResult CheckNalHeader(uint8_t header) {
  if (header & 0x80) return Fail(K_E_FAILED, L"Invalid NAL unit header");
  int type = header & 0x1F, nri = (header >> 5) & 3;
  if (type == 0 || type > 12) return Fail(K_E_FAILED, L"Unsupported NAL unit type, skipping");
  bool referred = type == 5 || type == 7 || type == 8, never = type == 6 || type >= 9;
  if ((referred && nri == 0) || (never && nri != 0)) return Fail(K_E_FAILED, L"Invalid NAL unit header");
  return K_OK;
}

KResult CheckFuA(const H264Decoder* d, bool fuOpen, uint16_t fuNext, const uint8_t* payload, int length,
                 uint16_t sequence) {
  if (length < 2) return Fail(K_E_FAILED, L"Unsupported NAL unit type, skipping");
  uint8_t header = payload[1];
  bool start = (header & 0x80) != 0, end = (header & 0x40) != 0;
  if (start && end) return Fail(K_E_FAILED, L"Invalid FU-A header");
  uint8_t nal = (uint8_t)((payload[0] & 0xE0) | (header & 0x1F));
  K_TRY(CheckNalHeader(nal));
  // The packet numbered where an open unit's next fragment is must be that fragment:
  // a start there, or a fragment of another type, is not of the stream's unit.
  if (fuOpen && sequence == fuNext && (start || nal != d->Fu.Data()[0]))
    return Fail(K_E_FAILED, L"FU-A fragment of another unit");
  return K_OK;
}

// Whether a second packet of the number taken last, other than that one, takes its
// place; if so what that one changed is put back.
bool ReplacesLast(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence) {
  const H264Decoder::TakenLast& last = d->Last;
  if (!last.Undoable || Kestrel::Rtsp::RtpDigest(payload, length) == last.Digest) return false;
  if (Kestrel::Rtsp::H264CheckPayloadAt(d, last.FuSize > 0, last.FuNextSequence, payload, length, sequence) < 0)
    return false;
  d->AccessUnit.Truncate(last.AccessUnitSize);
  d->Fu.Truncate(last.FuSize);
  d->FuNextSequence = last.FuNextSequence;
  d->AccessUnitFirst = last.AccessUnitFirst;
  d->Last.Undoable = false;
  return true;
}

// What a packet about to be taken may change, to be put back should a second packet
// of its number take its place.
void NoteBefore(H264Decoder* d, const uint8_t* payload, int length) {
  H264Decoder::TakenLast& last = d->Last;
  last.Undoable = true;
  last.Digest = Kestrel::Rtsp::RtpDigest(payload, length);
  last.AccessUnitSize = d->AccessUnit.Size();
  last.FuSize = d->Fu.Size();
  last.FuNextSequence = d->FuNextSequence;
  last.AccessUnitFirst = d->AccessUnitFirst;
}

// Whether what the packet taken changed can be put back: not when it finished a
// fragmented unit or started one over another.
void NoteAfter(H264Decoder* d, const uint8_t* payload, int length, KResult appended) {
  H264Decoder::TakenLast& last = d->Last;
  bool fu = length >= 2 && (payload[0] & 0x1F) == 28;
  bool start = fu && (payload[1] & 0x80) != 0;
  if (appended < 0 || (fu && d->Fu.Empty()) || (start && last.FuSize > 0)) last.Undoable = false;
}

}  // namespace

namespace Kestrel {
namespace Rtsp {

KResult H264CheckPayload(const H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence) {
  return H264CheckPayloadAt(d, !d->Fu.Empty(), d->FuNextSequence, payload, length, sequence);
}

KResult H264CheckPayloadAt(const H264Decoder* d, bool fuOpen, uint16_t fuNextSequence, const uint8_t* payload,
                           int length, uint16_t sequence) {
  if (length <= 0) return K_OK;
  if (payload[0] & 0x80) return Fail(K_E_FAILED, L"Invalid NAL unit header");
  int type = payload[0] & 0x1F;
  if (type == 28) return CheckFuA(d, fuOpen, fuNextSequence, payload, length, sequence);
  // The packet numbered where an open unit's next fragment is must be that fragment.
  if (fuOpen && sequence == fuNextSequence)
    return Fail(K_E_FAILED, L"Packet within a fragmented unit, not of it");
  if (type == 7 && Kestrel::Rtsp::H264SpsId(payload, length) < 0) return Fail(K_E_FAILED, L"Invalid parameter set");
  if (type == 8 && !Kestrel::Rtsp::H264ValidPps(payload, length, d->KnownSps))
    return Fail(K_E_FAILED, L"Invalid parameter set");
  if (type != 24) return CheckNalHeader(payload[0]);
  if (length < 4) return Fail(K_E_FAILED, L"Invalid STAP-A");
  int size = (payload[1] << 8) | payload[2];
  if (size == 0 || size > length - 3) return Fail(K_E_FAILED, L"Invalid STAP-A");
  return CheckNalHeader(payload[3]);
}

KResult H264AppendPayload(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence) {
  if (length <= 0) return K_OK;
  K_TRY(H264CheckPayload(d, payload, length, sequence));
  int type = payload[0] & 0x1F;
  if (type >= 1 && type <= 23) return AppendUnit(d, payload, length) ? K_OK : TooLarge(&d->AccessUnit);
  if (type == 24) return AppendStapA(d, payload, length);
  if (type == 28) return AppendFuA(d, payload, length, sequence);
  return Fail(K_E_FAILED, L"Unsupported NAL unit type, skipping");
}

}  // namespace Rtsp
}  // namespace Kestrel

KResult H264DecoderCreate(const char* fmtp, H264Decoder** ppDecoder) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(ppDecoder);
    *ppDecoder = nullptr;
    K_CHECK_NOT_NULL(fmtp);
    DecoderLibraryInitialize();
    H264Decoder* d = new (std::nothrow) H264Decoder;
    if (!d) return Fail(K_E_OUT_OF_MEMORY);
    KResult r = Configure(d, fmtp);
    if (r >= 0) r = OpenCore(d);
    if (r < 0) {
      H264DecoderFree(d);
      return r;
    }
    *ppDecoder = d;
    return K_OK;
  });
}

void H264DecoderFree(H264Decoder* decoder) {
  if (!decoder) return;
  Kestrel::Rtsp::CloseDecoderCore(&decoder->Core);
  delete decoder;
}

namespace {

// One packet of the stream, its number extended, into the unit being assembled.
KResult TakePacket(H264Decoder* decoder, const RtpPacketHeader* packet, uint32_t length, int64_t number,
                   HKObject* phFrameImage, int32_t* pGotPicture) {
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  if (RtpPacketGetPayload(packet, (int32_t)length, &payload, &payloadLength) < 0)
    return Fail(K_E_FAILED, L"Failed receiving valid RTP packet");
  bool opensUnit = decoder->AccessUnit.Empty() || packet->Timestamp != decoder->AccessUnitTimestamp;
  if (decoder->HaveTaken && number <= decoder->LastTaken &&
      !(number == decoder->LastTaken && ReplacesLast(decoder, payload, payloadLength, packet->SequenceNumber))) {
    if (opensUnit || number < decoder->AccessUnitFirst)
      return Fail(K_E_FAILED, L"Packet of a picture already decoded, dropped");
    return Fail(K_E_FAILED, L"Packet of a number already taken, dropped");
  }
  opensUnit = decoder->AccessUnit.Empty() || packet->Timestamp != decoder->AccessUnitTimestamp;
  // One that does not fit leaves everything as it was, its number free.
  K_TRY(Kestrel::Rtsp::H264CheckPayload(decoder, payload, payloadLength, packet->SequenceNumber));
  decoder->HaveTaken = true;
  decoder->LastTaken = number;
  // A later timestamp while a unit is open: its marker packet was lost.
  if (!decoder->AccessUnit.Empty() && packet->Timestamp != decoder->AccessUnitTimestamp)
    DecodeAccessUnit(decoder, phFrameImage, pGotPicture);
  if (opensUnit) decoder->AccessUnitFirst = number;
  decoder->AccessUnitTimestamp = packet->Timestamp;
  NoteBefore(decoder, payload, payloadLength);
  KResult r = Kestrel::Rtsp::H264AppendPayload(decoder, payload, payloadLength, packet->SequenceNumber);
  NoteAfter(decoder, payload, payloadLength, r);
  if (packet->MarkerPayloadType & 0x80) {
    KResult decoded = DecodeAccessUnit(decoder, phFrameImage, pGotPicture);
    if (r >= 0) r = decoded;
  }
  return r;
}

const RtpPacketHeader* HeldHeader(const H264Decoder::HeldPacket& h) {
  return (const RtpPacketHeader*)h.Storage.data();
}

// Whether the packet lies past a gap within the unit being assembled, with room to
// hold it.
bool ToHold(const H264Decoder* d, const RtpPacketHeader* packet, int64_t number) {
  if (!d->HaveTaken || number <= d->LastTaken + 1 || (int)d->Held.size() >= H264Decoder::kHeldPackets) return false;
  if (d->AccessUnit.Empty() && d->Fu.Empty()) return false;
  return packet->Timestamp == d->AccessUnitTimestamp;
}

H264Decoder::HeldPacket CopyOf(const RtpPacketHeader* packet, uint32_t length, int64_t number) {
  H264Decoder::HeldPacket h;
  h.Storage.assign((length + 3) / 4, 0);
  memcpy(h.Storage.data(), packet, length);
  h.Length = length;
  h.Number = number;
  return h;
}

// Into held, in number order.
void Hold(std::vector<H264Decoder::HeldPacket>* held, H264Decoder::HeldPacket h) {
  auto at = std::upper_bound(held->begin(), held->end(), h.Number,
                             [](int64_t n, const H264Decoder::HeldPacket& x) { return n < x.Number; });
  held->insert(at, std::move(h));
}

// Whether the packet is to wait in the run on the instant closed last: one begins
// right after that unit, or amid a unit of another instant opened since (its first
// fragmented unit too), which the stream's own packets never leave for the instant
// before.
bool Doubted(const H264Decoder* d, const RtpPacketHeader* packet, int64_t number) {
  if (!d->HaveClosed || packet->Timestamp != d->ClosedTimestamp || !d->HaveTaken || number <= d->LastTaken)
    return false;
  if (!d->Doubtful.empty()) return (int)d->Doubtful.size() < H264Decoder::kDoubtfulPackets;
  if (d->AccessUnit.Empty() && d->Fu.Empty()) return true;
  return d->AccessUnitTimestamp != d->ClosedTimestamp;
}

// A packet of another instant, numbered as given, settles the run held: it goes when
// the packet is numbered within it, and otherwise goes on first.
void SettleDoubt(H264Decoder* d, int64_t number, HKObject* phFrameImage, int32_t* pGotPicture) {
  std::vector<H264Decoder::HeldPacket> run;
  run.swap(d->Doubtful);
  if (number <= run.back().Number) return;
  for (const H264Decoder::HeldPacket& h : run) {
    int32_t got = 0;
    TakePacket(d, HeldHeader(h), h.Length, h.Number, phFrameImage, &got);
    if (got) *pGotPicture = 1;
  }
}

// The held packets whose turn has come (all of them when all must go), in order.
void TakeHeld(H264Decoder* d, bool all, HKObject* phFrameImage, int32_t* pGotPicture) {
  while (!d->Held.empty() && (all || d->Held.front().Number <= d->LastTaken + 1)) {
    H264Decoder::HeldPacket h = std::move(d->Held.front());
    d->Held.erase(d->Held.begin());
    if (Doubted(d, HeldHeader(h), h.Number)) {
      Hold(&d->Doubtful, std::move(h));
      continue;
    }
    int32_t got = 0;
    TakePacket(d, HeldHeader(h), h.Length, h.Number, phFrameImage, &got);
    if (got) *pGotPicture = 1;
  }
}

}  // namespace

KResult H264DepacketizeAndDecode(H264Decoder* decoder, const RtpPacketHeader* packet, uint32_t length,
                                 HKObject* phFrameImage, int32_t* pGotPicture) {
  if (!decoder) return Kestrel::Flat::FailNull(L"decoder");
  if (!packet) return Kestrel::Flat::FailNull(L"packet");
  if (!phFrameImage) return Kestrel::Flat::FailNull(L"phFrameImage");
  if (!pGotPicture) return Kestrel::Flat::FailNull(L"pGotPicture");
  *pGotPicture = 0;
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  if (length > INT32_MAX || RtpPacketGetPayload(packet, (int32_t)length, &payload, &payloadLength) < 0)
    return Fail(K_E_FAILED, L"Failed receiving valid RTP packet");
  KResult followed = FollowStream(decoder, packet);
  if (followed < 0) return followed;
  int64_t number = decoder->Numbers.Extend(packet->SequenceNumber);
  if (Doubted(decoder, packet, number)) {
    Hold(&decoder->Doubtful, CopyOf(packet, length, number));
    return K_OK;
  }
  if (!decoder->Doubtful.empty() && number > decoder->LastTaken)
    SettleDoubt(decoder, number, phFrameImage, pGotPicture);
  if (ToHold(decoder, packet, number)) {
    Hold(&decoder->Held, CopyOf(packet, length, number));
    return K_OK;
  }
  // A packet of another unit, or past a gap the held ones did not fill: they go first.
  bool gap = decoder->HaveTaken && number > decoder->LastTaken + 1;
  if (!decoder->Held.empty() && (gap || packet->Timestamp != decoder->AccessUnitTimestamp))
    TakeHeld(decoder, true, phFrameImage, pGotPicture);
  int32_t got = 0;
  KResult r = TakePacket(decoder, packet, length, number, phFrameImage, &got);
  TakeHeld(decoder, false, phFrameImage, pGotPicture);
  if (got) *pGotPicture = 1;
  return r;
}

// H.264 over RTP (RFC 3984/6184): single NAL units, STAP-A and FU-A are rebuilt into
// Annex B access units, one per RTP timestamp, each built and decoded whole once its
// marker packet arrives, so a picture of several slices comes out in one piece. How
// the packets of a unit are kept and chosen from is told in H264Assembly.h.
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

// Decodes the unit built; *damaged when the decoder could not decode it whole.
KResult DecodeAccessUnit(H264Decoder* d, HKObject* phFrameImage, int32_t* pGotPicture, bool* damaged) {
  *damaged = false;
  if (d->AccessUnit.Empty()) return K_OK;
  KResult r = Kestrel::Rtsp::DecodeAndDeliver(&d->Core, d->AccessUnit.Data(), d->AccessUnit.Size(), phFrameImage,
                                              pGotPicture);
  d->AccessUnit.Clear();
  *damaged = r < 0 && !*pGotPicture;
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
  d->UnitPackets.clear();
  d->UnitBytes.Clear();
  d->UnitOpen = false;
  d->UnitDecoded = false;
  d->UnitMarked = false;
  d->Numbers.Reset();
  d->HaveClosed = false;
  d->HavePicture = false;
  Kestrel::Rtsp::CloseDecoderCore(&d->Core);
  Kestrel::Rtsp::CloseDecoderCore(&d->Trial);
  Kestrel::Rtsp::CloseDecoderCore(&d->Probe);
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

KResult CheckFuA(const Kestrel::Rtsp::H264FuState& fu, const uint8_t* payload, int length, uint16_t sequence) {
  if (length < 2) return Fail(K_E_FAILED, L"Unsupported NAL unit type, skipping");
  uint8_t header = payload[1];
  bool start = (header & 0x80) != 0, end = (header & 0x40) != 0;
  if (start && end) return Fail(K_E_FAILED, L"Invalid FU-A header");
  uint8_t nal = (uint8_t)((payload[0] & 0xE0) | (header & 0x1F));
  K_TRY(CheckNalHeader(nal));
  // The packet numbered where an open unit's next fragment is must be that fragment:
  // a start there, or a fragment of another type, is not of the stream's unit.
  if (fu.Open && sequence == fu.Next && (start || nal != fu.Nal))
    return Fail(K_E_FAILED, L"FU-A fragment of another unit");
  return K_OK;
}

bool BuildUnitWith(H264Decoder* d, int copy, bool* more);

}  // namespace

namespace Kestrel {
namespace Rtsp {

H264FuState H264FuStateOf(const H264Decoder* d) {
  H264FuState fu;
  fu.Open = !d->Fu.Empty();
  fu.Nal = fu.Open ? d->Fu.Data()[0] : 0;
  fu.Next = d->FuNextSequence;
  return fu;
}

H264FuState H264FuStateAfter(const H264FuState& fu, const uint8_t* payload, int length, uint16_t sequence) {
  if (length < 2 || (payload[0] & 0x1F) != 28) return fu;
  H264FuState after = fu;
  const bool start = (payload[1] & 0x80) != 0, end = (payload[1] & 0x40) != 0;
  if (start) after.Nal = (uint8_t)((payload[0] & 0xE0) | (payload[1] & 0x1F));
  after.Open = !end && (start || (fu.Open && sequence == fu.Next));
  after.Next = (uint16_t)(sequence + 1);
  return after;
}

KResult H264CheckPayload(const H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence) {
  return H264CheckPayloadAt(d, H264FuStateOf(d), payload, length, sequence);
}

KResult H264CheckPayloadAt(const H264Decoder* d, const H264FuState& fu, const uint8_t* payload, int length,
                           uint16_t sequence) {
  if (length <= 0) return K_OK;
  if (payload[0] & 0x80) return Fail(K_E_FAILED, L"Invalid NAL unit header");
  int type = payload[0] & 0x1F;
  if (type == 28) return CheckFuA(fu, payload, length, sequence);
  // The packet numbered where an open unit's next fragment is must be that fragment.
  if (fu.Open && sequence == fu.Next)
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

bool H264BuildUnit(H264Decoder* d, int copy, bool* more) { return BuildUnitWith(d, copy, more); }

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
  Kestrel::Rtsp::CloseDecoderCore(&decoder->Trial);
  Kestrel::Rtsp::CloseDecoderCore(&decoder->Probe);
  delete decoder;
}

namespace {

// The highest number of the open unit's: its marker packet's once that came.
int64_t UnitLast(const H264Decoder* d) {
  return d->UnitMarked ? std::min(d->UnitEnd, d->UnitPackets.back().Number) : d->UnitPackets.back().Number;
}

// The open unit goes, closing nothing: what it held was not the stream's, and the
// numbers it held are free for the stream's own.
void DropUnit(H264Decoder* d) {
  d->UnitPackets.clear();
  d->UnitBytes.Clear();
  d->UnitOpen = false;
  d->UnitDecoded = false;
  d->UnitMarked = false;
}

// The open unit is closed: packets numbered up to its last are late from now on.
void CloseUnit(H264Decoder* d) {
  if (!d->UnitPackets.empty()) {
    d->HaveClosed = true;
    d->ClosedLast = UnitLast(d);
    d->ClosedTimestamp = d->AccessUnitTimestamp;
  }
  DropUnit(d);
}

void OpenUnit(H264Decoder* d, uint32_t timestamp, int64_t number) {
  d->UnitOpen = true;
  d->UnitDecoded = false;
  d->UnitMarked = false;
  d->AccessUnitTimestamp = timestamp;
  d->AccessUnitFirst = number;
}

// Keeps a packet of the open unit after those of lower or the same numbers; a copy of
// one kept, or one past kCopies of its number, is dropped.
KResult KeepPacket(H264Decoder* d, const uint8_t* payload, int length, int64_t number, bool marker) {
  int ofNumber = 0;
  auto at = d->UnitPackets.end();
  while (at != d->UnitPackets.begin() && (at - 1)->Number > number) --at;
  for (auto p = at; p != d->UnitPackets.begin() && (p - 1)->Number == number; --p) {
    const H264Decoder::UnitPacket& kept = *(p - 1);
    if ((int)kept.Length == length && memcmp(d->UnitBytes.Data() + kept.At, payload, (size_t)length) == 0)
      return Fail(K_E_FAILED, L"Packet of a number already taken, dropped");
    ++ofNumber;
  }
  if (ofNumber >= H264Decoder::kCopies) return Fail(K_E_FAILED, L"Packet of a number already taken, dropped");
  H264Decoder::UnitPacket kept;
  kept.Number = number;
  kept.At = (uint32_t)d->UnitBytes.Size();
  kept.Length = (uint32_t)length;
  kept.Marker = marker;
  if (!d->UnitBytes.Append(payload, length)) return Fail(K_E_FAILED, L"Frame too large, dropped");
  d->UnitPackets.insert(at, kept);
  d->AccessUnitFirst = std::min(d->AccessUnitFirst, number);
  return K_OK;
}

// Whether a packet of the next number fits after one that left the fragmented unit
// as fu: a fragment that goes on a unit only where one is open.
bool Continues(const H264Decoder* d, const Kestrel::Rtsp::H264FuState& fu, const H264Decoder::UnitPacket& next) {
  const uint8_t* payload = d->UnitBytes.Data() + next.At;
  const int length = (int)next.Length;
  const bool fragment = length >= 2 && (payload[0] & 0x1F) == 28 && !(payload[1] & 0x80);
  if (fragment && !(fu.Open && (uint16_t)next.Number == fu.Next)) return false;
  return Kestrel::Rtsp::H264CheckPayloadAt(d, fu, payload, length, (uint16_t)next.Number) >= 0;
}

// Builds the access unit from the open unit's packets in number order, up to its marker
// packet's. Of each number the packets that fit what is built so far are ranked, those
// after which a packet of the next number fits first (a forger's unit at a fragment's
// start leaves the fragments after it nowhere), and the copy-th of them is taken, or
// the last when fewer fit. *more when a number had more than copy + 1 of them, so the
// next copy builds it otherwise. False when what is built is not whole: nothing, or a
// fragmented unit without its end.
bool BuildUnitWith(H264Decoder* d, int copy, bool* more) {
  *more = false;
  d->AccessUnit.Clear();
  d->Fu.Clear();
  const std::vector<H264Decoder::UnitPacket>& packets = d->UnitPackets;
  const H264Decoder::UnitPacket* ranked[H264Decoder::kCopies];
  for (size_t i = 0; i < packets.size() && !(d->UnitMarked && packets[i].Number > d->UnitEnd);) {
    size_t end = i;
    while (end < packets.size() && packets[end].Number == packets[i].Number) ++end;
    const bool last = d->UnitMarked && packets[i].Number >= d->UnitEnd;
    const size_t next =
        !last && end < packets.size() && packets[end].Number == packets[i].Number + 1 ? end : packets.size();
    const Kestrel::Rtsp::H264FuState fu = Kestrel::Rtsp::H264FuStateOf(d);
    int fitting = 0, continuing = 0;
    for (size_t c = i; c < end && fitting < H264Decoder::kCopies; ++c) {
      const uint8_t* payload = d->UnitBytes.Data() + packets[c].At;
      const uint16_t sequence = (uint16_t)packets[c].Number;
      if (Kestrel::Rtsp::H264CheckPayloadAt(d, fu, payload, (int)packets[c].Length, sequence) < 0) continue;
      const Kestrel::Rtsp::H264FuState after = Kestrel::Rtsp::H264FuStateAfter(fu, payload, (int)packets[c].Length, sequence);
      bool continues = false;
      for (size_t n = next; n < packets.size() && packets[n].Number == packets[next].Number && !continues; ++n)
        continues = Continues(d, after, packets[n]);
      if (continues) {
        std::copy_backward(ranked + continuing, ranked + fitting, ranked + fitting + 1);
        ranked[continuing++] = &packets[c];
      } else {
        ranked[fitting] = &packets[c];
      }
      ++fitting;
    }
    *more = *more || fitting > copy + 1;
    if (fitting > 0) {
      const H264Decoder::UnitPacket* chosen = ranked[std::min(copy, fitting - 1)];
      Kestrel::Rtsp::H264AppendPayload(d, d->UnitBytes.Data() + chosen->At, (int)chosen->Length,
                                       (uint16_t)chosen->Number);
    }
    i = end;
  }
  const bool whole = !d->AccessUnit.Empty() && d->Fu.Empty();
  d->Fu.Clear();
  return whole;
}

// Decodes the unit built in the trial codec; whether it gave a picture without damage.
bool TrialDecode(Kestrel::Rtsp::DecoderCore* trial, const Kestrel::Rtsp::FrameBuffer& unit) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  packet->data = const_cast<uint8_t*>(unit.Data());
  packet->size = unit.Size();
  int sent = avcodec_send_packet(trial->Context, packet);
  av_packet_free(&packet);
  bool whole = sent >= 0, any = false;
  while (avcodec_receive_frame(trial->Context, trial->Frame) == 0) {
    any = true;
    whole = whole && trial->Frame->decode_error_flags == 0;
    av_frame_unref(trial->Frame);
  }
  return whole && any;
}

// A trial codec as the stream's codec is opened, but decoding and showing every
// picture, however its references stand; a slice that leaves bits over once its
// macroblocks are read is as damaged as one that runs out. False when none opens.
bool OpenTrial(H264Decoder* d, Kestrel::Rtsp::DecoderCore* trial) {
  if (trial->Context) return true;
  if (Kestrel::Rtsp::OpenDecoderCore(trial, AV_CODEC_ID_H264, L"Could not find h264 decoder", d->ParameterSets.Data(),
                                     d->ParameterSets.Size()) < 0) {
    Kestrel::Rtsp::CloseDecoderCore(trial);
    return false;
  }
  trial->Context->skip_frame = AVDISCARD_DEFAULT;
  trial->Context->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
  trial->Context->err_recognition |= AV_EF_AGGRESSIVE;
  return true;
}

// Whether the unit built decodes whole in the trial codecs: first on its own, from no
// references, where its entropy data must read to the end without an error (a
// forger's junk mostly fails here, and leaves nothing behind); then in the codec that
// is given every unit the stream's codec is given (from the first unit built more than
// one way on), whose references are that codec's once a keyframe has passed, so that a
// slice whose junk reads well enough on its own but not on the stream's references
// fails too. A build that
// fails never reaches the stream's codec, where a damaged picture would stay among
// the references of the pictures after it and spoil them.
bool DecodesWholeInTrial(H264Decoder* d) {
  d->TrialIdleUnits = 0;
  if (!OpenTrial(d, &d->Probe) || !OpenTrial(d, &d->Trial)) return true;  // no judge: the build goes on as it is
  avcodec_flush_buffers(d->Probe.Context);
  return TrialDecode(&d->Probe, d->AccessUnit) && TrialDecode(&d->Trial, d->AccessUnit);
}

// The trial codec follows the units the codec is given while units are built more
// than one way, and is closed once that has not happened for a while.
void FollowInTrial(H264Decoder* d) {
  if (!d->Trial.Context) return;
  if (++d->TrialIdleUnits > H264Decoder::kTrialIdleUnits) {
    Kestrel::Rtsp::CloseDecoderCore(&d->Trial);
    Kestrel::Rtsp::CloseDecoderCore(&d->Probe);
    return;
  }
  TrialDecode(&d->Trial, d->AccessUnit);
}

// Decodes the open unit once it may be whole: built with the first copies that fit,
// then, while the build is not whole, does not decode whole on its own (where there is
// more than one build), or the codec gives no picture of it, with the next where
// there are more. A picture, or a last build that gave none without damage,
// closes it; one that no build decodes whole stays open for further packets of its
// numbers.
KResult TryUnit(H264Decoder* d, HKObject* phFrameImage, int32_t* pGotPicture) {
  KResult r = K_OK;
  bool more = true, several = false;
  for (int copy = 0; copy < H264Decoder::kCopies && more; ++copy) {
    const bool whole = BuildUnitWith(d, copy, &more);
    several = several || more;
    if (!whole) continue;
    // Where the packets build it in more than one way, each build is tried on its own
    // first: only one that decodes whole goes to the codec.
    if (several && !DecodesWholeInTrial(d)) continue;
    if (!several) FollowInTrial(d);
    d->UnitDecoded = true;
    bool damaged = false;
    r = DecodeAccessUnit(d, phFrameImage, pGotPicture, &damaged);
    if (*pGotPicture || (!damaged && !more)) {
      CloseUnit(d);
      return r;
    }
  }
  d->AccessUnit.Clear();
  return r;
}

// Whether the open unit came back to the instant of the unit closed last. The
// stream's own does that only when its clock stepped back by one picture exactly; a
// forger's packets numbered just after the stream's, with its clock, look the same.
bool BackOnClosedInstant(const H264Decoder* d) {
  return d->HaveClosed && d->AccessUnitTimestamp == d->ClosedTimestamp;
}

// A packet of a later unit closes the open one. One back on the instant closed last,
// whose decoding waited for this, is decoded as any unit is at its marker packet. One
// never decoded (its marker packet was lost, or its end) is decoded as its first
// copies build it, so the codec's references go on; a damaged picture is not handed
// out.
KResult FinishUnit(H264Decoder* d, HKObject* phFrameImage, int32_t* pGotPicture) {
  KResult r = K_OK;
  if (d->UnitOpen && d->UnitMarked && BackOnClosedInstant(d)) r = TryUnit(d, phFrameImage, pGotPicture);
  if (d->UnitOpen && !d->UnitDecoded) {
    bool more = false;
    BuildUnitWith(d, 0, &more);
    FollowInTrial(d);
    d->UnitDecoded = true;
    bool damaged = false;
    r = DecodeAccessUnit(d, phFrameImage, pGotPicture, &damaged);
  }
  CloseUnit(d);
  return r;
}

// A packet of another instant than the open unit's, numbered after the last unit
// closed. One numbered among the open unit's numbers or before them is not of the
// same sender as that unit: the unit goes when it came back to the instant closed
// last, and otherwise the packet does. One back on the instant closed last, numbered
// after a unit of another instant, goes too: the stream never leaves a unit for the
// instant before it.
KResult Contest(H264Decoder* d, uint32_t timestamp, int64_t number) {
  if (d->UnitPackets.empty()) return K_OK;
  if (number <= UnitLast(d)) {
    if (!BackOnClosedInstant(d)) return Fail(K_E_FAILED, L"Packet among another unit's numbers, dropped");
    DropUnit(d);
    return K_OK;
  }
  if (d->HaveClosed && timestamp == d->ClosedTimestamp)
    return Fail(K_E_FAILED, L"Packet back on the instant before the open unit, dropped");
  return K_OK;
}

// One packet of the stream, its number extended, into the open unit.
KResult TakePacket(H264Decoder* decoder, const RtpPacketHeader* packet, uint32_t length, int64_t number,
                   HKObject* phFrameImage, int32_t* pGotPicture) {
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  if (RtpPacketGetPayload(packet, (int32_t)length, &payload, &payloadLength) < 0)
    return Fail(K_E_FAILED, L"Failed receiving valid RTP packet");
  const bool ofUnit = decoder->UnitOpen && packet->Timestamp == decoder->AccessUnitTimestamp;
  if (decoder->HaveClosed && number <= decoder->ClosedLast)
    return Fail(K_E_FAILED, L"Packet of a picture already decoded, dropped");
  // Alone, it must be a unit or a fragment of one; one that is not changes nothing.
  K_TRY(Kestrel::Rtsp::H264CheckPayloadAt(decoder, Kestrel::Rtsp::H264FuState(), payload, payloadLength,
                                          packet->SequenceNumber));
  if (payloadLength <= 0) return K_OK;
  if (decoder->UnitOpen && !ofUnit) K_TRY(Contest(decoder, packet->Timestamp, number));
  if (!ofUnit) {
    FinishUnit(decoder, phFrameImage, pGotPicture);
    OpenUnit(decoder, packet->Timestamp, number);
  }
  const bool marker = (packet->MarkerPayloadType & 0x80) != 0;
  K_TRY(KeepPacket(decoder, payload, payloadLength, number, marker));
  // An SPS kept becomes known for the PPSs after it, which are judged before the unit is built.
  if ((payload[0] & 0x1F) == 7) decoder->KnownSps |= 1u << Kestrel::Rtsp::H264SpsId(payload, payloadLength);
  if (marker) {
    decoder->UnitEnd = decoder->UnitMarked ? std::min(decoder->UnitEnd, number) : number;
    decoder->UnitMarked = true;
  }
  // One back on the instant closed last waits for a packet of another instant to tell
  // whose it is: a forger's never reaches the codec, nor closes the numbers it took.
  if (!decoder->UnitMarked || BackOnClosedInstant(decoder)) return K_OK;
  int32_t got = 0;
  KResult r = TryUnit(decoder, phFrameImage, &got);
  if (got) *pGotPicture = 1;
  return r;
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
  return TakePacket(decoder, packet, length, number, phFrameImage, pGotPicture);
}

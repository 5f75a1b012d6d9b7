#include "Fas.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "DecoderThreads.h"
#include "FasLog.h"
#include "LostPacketWatch.h"
#include "PictureDigest.h"
#include "RegularFile.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
}

namespace Kestrel {
namespace Video {

// Which timestamp marks a decoded picture
// ---------------------------------------
// The keyframe table must recognise a keyframe picture when it leaves the decoder
// again after a seek. With the send/receive interface the decoder hands a picture
// out some packets after the one that carried it: how many depends on B-frame
// reordering and on the number of frame threads, so "the packet just sent" names
// no picture. Neither of FFmpeg's own per-picture timestamps is a safe mark:
//  - AVFrame.pkt_dts is the DTS of the packet being decoded when the picture came
//    out, not of the picture's own packet; the H.264 decoder fills it with
//    presentation times instead, and every picture drained at the end of the
//    stream has none, which loses the last keyframe of B-frame files.
//  - The best-effort timestamp is guessed from the picture's PTS and pkt_dts; AVI
//    stores no PTS for reordered pictures, so the drained pictures of an AVI file
//    with B-frames have none either.
// What FFmpeg does carry with each picture, reordered with it and independent of
// threading and draining, is the property set of the packet that held the
// picture's own coded data: its PTS field among them. So before a packet is sent
// its PTS is replaced by its DTS, and a picture's mark is the PTS it comes out
// with: the decode timestamp of its own packet, unique per packet and increasing
// in decode order. No caller sees these timestamps; pictures are numbered by
// their order, and the decoder uses the PTS only to hand it back.
//
// A keyframe entry then holds {picture number, where to seek, the mark}: the
// place to seek is the keyframe packet's DTS, and its PTS for demuxers that seek
// by presentation timestamps (see offset_seek), so a backward seek lands on that
// packet with indexed containers; where a demuxer lands later (containers without
// an index seek by bisection), the miss is seen and the seek starts one recorded
// keyframe further back.
//
// Not every packet has a DTS: Matroska and NUT leave it out on the first packets
// of a stream with B-frames, raw H.264 and HEVC streams have none at all. Until
// the first packet with a DTS, a packet's byte position stands in for it, moved
// below every real timestamp, so marks stay unique and increasing; entries marked
// so are reached by a byte seek (or from the start of the file) instead.
//
// Some demuxers (MXF without an index table) answer a timestamp seek by guessing
// a byte position and stamping whatever lies there with the timestamp asked for.
// So a keyframe found after a seek must also come from the byte position the
// counting pass saw it at; once a seek was seen to land elsewhere, seeks decode
// forward from the start of the file, the one position known to be right.

namespace {

const int64_t kNoTimestamp = AV_NOPTS_VALUE;
// Position marks: far below any timestamp a stream carries, far above the unset value.
const int64_t kPositionMarks = INT64_MIN / 4;

bool is_position_mark(int64_t mark) { return mark != kNoTimestamp && mark < kPositionMarks / 2; }

// The packet's mark: its DTS, or before the first DTS its byte position (see above).
int64_t packet_mark(const FasContext* c, const AVPacket* p) {
  if (p->dts != kNoTimestamp) return p->dts;
  if (p->pos >= 0 && (c->first_dts_pos < 0 || p->pos < c->first_dts_pos)) return kPositionMarks + p->pos;
  return kNoTimestamp;
}

bool usable(const FasContext* c) { return c && c->is_open == 1; }

// The file's size now, or -1 when unknown (the file protocol asks fstat).
int64_t current_size(const FasContext* c) {
  return c->demuxer && c->demuxer->pb ? avio_size(c->demuxer->pb) : -1;
}

// Whether the demuxer read this packet short: flagged, and running into the end of
// the file. The flag alone says less: MPEG-TS sets it on a whole packet whose
// continuity counter jumps, as at every join of two recordings.
bool read_short(const FasContext* c, const AVPacket* p) {
  if (!(p->flags & AV_PKT_FLAG_CORRUPT) || p->pos < 0) return false;
  const int64_t size = current_size(c);
  return size >= 0 && p->pos + p->size >= size;
}

// Whether the picture with this mark, from this position, came from a packet read
// short. Joined recordings repeat timestamps, so the position must agree too.
bool is_short_packet(const FasContext* c, int64_t mark, int64_t pos) {
  if (mark == kNoTimestamp) return false;
  for (const auto& s : c->short_packets)
    if (s.mark == mark && (s.pos == pos || s.pos < 0 || pos < 0)) return true;
  return false;
}

void forget_short_packets(FasContext* c) {
  for (auto& s : c->short_packets) {
    s.mark = kNoTimestamp;
    s.pos = -1;
  }
}

FasFrameMark current_mark(const FasContext* c);

// Damage met while the packet numbered `packets_sent` was the last one sent, on
// the way to picture `frame_index` (see "Damage and seeks" below).
void note_damage(FasContext* c) {
  c->damage_concealed = 1;
  c->damage_packet = c->packets_sent;
  if (!c->table.completed && c->frame_index >= 0) seek_table_mark_damaged(&c->table, c->frame_index);
}

// Receives the next picture into c->picture (the old one is kept when none comes):
// true with a new current picture, false at the end of the stream.
bool decode_picture(FasContext* c) {
  int failures = 0;
  for (;;) {
    int r = avcodec_receive_frame(c->decoder, c->next_picture);
    if (r == 0) {
      av_frame_unref(c->picture);
      av_frame_move_ref(c->picture, c->next_picture);
      c->picture_dts = c->picture->pts;
      c->picture_short = is_short_packet(c, c->picture_dts, current_mark(c).pos);
      if ((c->picture->flags & AV_FRAME_FLAG_CORRUPT) || c->picture->decode_error_flags) note_damage(c);
      c->rgb_valid = 0;
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) note_damage(c);
    if (c->draining) {
      // A damaged picture while emptying the decoder: the ones after it still come.
      if (++failures > 64) return false;
      continue;
    }
    if (r != AVERROR(EAGAIN) && ++failures > 1024) return false;

    r = av_read_frame(c->demuxer, c->packet);
    if (r < 0) {
      // End of file or a read error: empty the decoder, whose last pictures are
      // still inside when it delays output (B-frames, frame threads).
      c->draining = 1;
      avcodec_send_packet(c->decoder, nullptr);
      continue;
    }
    if (c->packet->stream_index != c->video_stream) {
      av_packet_unref(c->packet);
      continue;
    }
    if (c->packet->dts != kNoTimestamp && c->first_dts == kNoTimestamp) {
      c->first_dts = c->packet->dts;
      c->first_dts_pos = c->packet->pos;
    }
    int64_t dts = packet_mark(c, c->packet);
    if (dts != kNoTimestamp) {
      if (c->seek_first_dts == kNoTimestamp) c->seek_first_dts = dts;
      c->last_dts = dts;
    }
    c->packets_sent += 1;
    // The demuxer lost data of this packet (MPEG-TS: a continuity counter jumped
    // inside it). The HEVC decoder conceals such a gap without a complaint, and
    // differently on frame threads than on one.
    if (c->packet->flags & AV_PKT_FLAG_CORRUPT) note_damage(c);
    if ((c->packet->flags & AV_PKT_FLAG_KEY) && dts != kNoTimestamp) {
      c->key_packets[c->key_next] = FasKeyPacket{dts, c->packet->pts, c->packet->pos, c->packets_sent};
      c->key_next = (c->key_next + 1) % FAS_KEY_PACKETS;
    }
    // A packet cut through by the end of the file.
    if (dts != kNoTimestamp && read_short(c, c->packet)) {
      c->short_packets[c->short_next].mark = dts;
      c->short_packets[c->short_next].pos = c->packet->pos;
      c->short_next = (c->short_next + 1) % FAS_KEY_PACKETS;
    }
    c->packet->pts = dts;  // the picture's mark, see above
    // A packet the decoder refuses is skipped, as the decoder itself skips damaged data.
    const int sent = avcodec_send_packet(c->decoder, c->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) note_damage(c);
    av_packet_unref(c->packet);
  }
}

// The key packet with this mark, if it was one (NULL when not). Joined recordings
// repeat timestamps: where the picture's own position is known (`known_pos`, else
// -1), only a packet from there answers.
const FasKeyPacket* key_packet_of(const FasContext* c, int64_t mark, int64_t known_pos) {
  const FasKeyPacket* found = nullptr;
  for (const auto& k : c->key_packets)
    if (k.dts == mark && (known_pos < 0 || k.pos == known_pos)) found = &k;
  return found;
}

// The current picture's mark and the position of its own packet.
FasFrameMark current_mark(const FasContext* c) {
  // The position travels with the picture like its mark; the ring of key packets
  // answers for decoders that leave it out.
  int64_t pos = c->picture->pkt_pos;
  if (pos < 0) {
    const FasKeyPacket* key = key_packet_of(c, c->picture_dts, -1);
    if (key) pos = key->pos;
  }
  return FasFrameMark{c->picture_dts, pos, 0};
}

// Damage and seeks
// ----------------
// On one thread the decoder conceals the same damage the same way from the same
// data, but not always from the data after the last keyframe: a H.264 decoder that
// lost a reference takes the last one it had instead, which may lie before the
// keyframe. The counting pass marks the stretch (from one keyframe to the next) in
// which it met damage. Pictures decoded before the damage was met cannot hold it,
// so the stretch of the next picture to come holds it (note_damage), or a later one
// whose key packet was sent already (key_after_damage): both are marked.
//
// Whether a damaged stretch takes anything from before its keyframe shows only in
// its pictures, so the one-thread count decodes them whole from two stretches before
// the first damage on (it skips the loop filter and inverse transform elsewhere),
// up to where the rest is counted on threads and again from two stretches before
// the damage met there (see "Counting the rest on threads"), and records a digest
// of each (count_to_the_end). A seek into a damaged stretch
// starts at its own keyframe and compares every picture it decodes with the
// digest, reading on as well, until a stretch without damage begins: the first one
// that differs marks its stretch dependent and is decoded anew from the keyframe
// before the run of damaged stretches, which reading on from the start passes with
// the same pictures in the decoder (seek_table_clean_start); later seeks into that
// stretch start there at once. A concealed keyframe differs at once, so a wasted
// start costs a few pictures. Where no digest can be trusted (none recorded, out
// of memory, a run that begins before the digests do) the stretch counts as
// dependent from its keyframe on.
//
// Some pictures take from the decoder more than any picture shows (a H.264 decoder
// that misses a reference takes one it remembers): they come out otherwise after a
// start at the keyframe before their run than reading on from the start of the
// file. So a start before a run is checked too, and a picture that differs there
// is decoded from further back, a keyframe before the run's start at first and
// twice as far back at each miss, down to the start of the file, where later seeks
// to it and to the rest of its stretch start (seek_table_reach_back). Reading in
// order on threads changes to one thread where such a start lies, and is checked
// from there like a seek.

// Whether damage was met since the key packet of the keyframe just decoded was
// sent, or as the packet before it was: a decoder may finish a picture, and
// conceal what it lost, only when the next one starts. An unknown key packet
// counts as sent before any damage.
bool key_after_damage(const FasContext* c, const FasKeyPacket* key) {
  return c->damage_packet >= 0 && (!key || c->damage_packet >= key->number - 1);
}

// Books the current picture: its keyframe entry and the pictures seen so far.
void record_picture(FasContext* c) {
  // Picture 0 is always an entry: the start of the stream is where sequential
  // decoding began, so a seek there reproduces it even without a keyframe flag.
  if ((c->picture->key_frame || c->frame_index == 0) && c->picture_dts != kNoTimestamp) {
    FasSeekEntry entry;
    entry.frame_index = c->frame_index;
    const FasKeyPacket* key = key_packet_of(c, c->picture_dts, current_mark(c).pos);
    entry.start_pts = key ? key->pts : kNoTimestamp;
    entry.key_pos = key ? key->pos : -1;
    entry.start_pos = entry.key_pos;
    entry.damaged = key_after_damage(c, key);
    // A keyframe the one-thread count saw concealed was concealed with the last
    // picture the decoder had, from before it: a seek there would only find so.
    const bool concealed = c->decoder->thread_count == 1 &&
                           ((c->picture->flags & AV_FRAME_FLAG_CORRUPT) || c->picture->decode_error_flags);
    entry.depends_from = entry.damaged && concealed ? c->frame_index : INT32_MAX;
    entry.reach_from = entry.reach_start = INT32_MAX;
    if (c->frame_index == 0) {
      // Reached from the start of the file (seek_to_entry) when no timestamp leads there.
      entry.start_dts = c->first_dts;
      entry.start_pos = -1;
    } else {
      entry.start_dts = is_position_mark(c->picture_dts) ? kNoTimestamp : c->picture_dts;
    }
    entry.end_dts = c->picture_dts;
    // A keyframe that cannot be booked only makes later seeks start further back.
    seek_table_append(&c->table, &entry);
  }
  if (c->frame_index + 1 > c->table.n_frames) c->table.n_frames = c->frame_index + 1;
  // A mark that cannot be kept only leaves the pictures from here on unchecked.
  FasFrameMark mark = current_mark(c);
  if (c->frame_index >= c->digest_from && c->frame_index == c->marks.count) mark.digest = picture_digest(c->picture);
  frame_marks_note(&c->marks, c->frame_index, mark);
}

// Whether the current picture is the one the counting pass decoded under its number.
bool picture_as_counted(const FasContext* c) {
  const uint64_t counted = frame_marks_digest(&c->marks, c->frame_index);
  return counted != 0 && counted == picture_digest(c->picture);
}

// Where a seek to picture `target` starts (see "Damage and seeks"): a damaged
// stretch whose keyframe has no digest to be checked against counts as dependent.
int seek_start(FasContext* c, int target) {
  FasSeekEntry entry;
  if (seek_table_find(&c->table, &entry, target, 0) == seek_table_ok && entry.damaged &&
      !frame_marks_digest(&c->marks, entry.frame_index))
    seek_table_mark_dependent(&c->table, entry.frame_index);
  return seek_table_clean_start(&c->table, target);
}

// Whether the picture just numbered may be handed out. Its own packet must have
// come whole (not cut off by the end of the file), and it must be the picture the
// counting pass saw under that number: a packet lost before it (one the cut took,
// or one the decoder refused) shifts every number after it, and with reordering
// the shifted picture decodes without complaint; a demuxer that skips damaged
// bytes (AVI) numbers the packets it finds after them on as if none were missing,
// with the timestamps of the lost ones. Pictures after a damaged one are predicted
// from it until the next intact keyframe, so they count as damaged too.
// What the decoder itself reports as damaged is not asked: it conceals what it can,
// as FFmpeg's own tools show it, and with frame threads whether it raises its flags
// for a picture depends on their timing, so the same picture would be refused on
// one call and handed out on the next. Every rule here depends on the file's bytes
// only, which all passes read alike while the file stays as it was.
void judge_picture(FasContext* c) {
  const bool shifted = frame_marks_differ(&c->marks, c->frame_index, current_mark(c));
  if (c->picture_short || shifted)
    c->damage_carried = 1;
  else if (c->picture->key_frame)
    c->damage_carried = 0;
  c->picture_damaged = c->damage_carried;
}

// The file is shorter than at open.
bool is_cut(const FasContext* c) {
  const int64_t now = current_size(c);
  return now >= 0 && c->opened_size > 0 && now < c->opened_size;
}

// Decoding ran out of data before picture `from`: when the file was cut, that
// picture and every later one lie beyond its end, which a seek from further back
// cannot bring back. So later requests for them fail at once, as long as the file
// keeps the size it was seen with. False when the file was not cut.
bool note_gone(FasContext* c, int from) {
  if (!is_cut(c)) return false;
  const int64_t now = current_size(c);
  if (now != c->gone_size) {
    c->gone_from = INT_MAX;
    c->gone_size = now;
  }
  if (from < c->gone_from) c->gone_from = from;
  return true;
}

// Whether picture `target` was seen to lie beyond the end of the file as it is now.
bool known_gone(FasContext* c, int target) {
  if (target < c->gone_from) return false;
  if (current_size(c) == c->gone_size) return true;
  c->gone_from = INT_MAX;  // the file changed again since
  return false;
}

enum Landing { landing_found, landing_missed, landing_early, landing_elsewhere, landing_ended };

// Whether the current picture, carrying the wanted mark, came from the byte
// position where the counting pass saw the keyframe (unknown positions pass).
bool from_recorded_position(const FasContext* c, int64_t key_pos) {
  const int64_t pos = current_mark(c).pos;
  return key_pos < 0 || pos < 0 || pos == key_pos;
}

// After a demuxer seek: decodes up to the picture marked `mark`. Missed when the
// demuxer landed after its packet or the decoder let it go by; early when the
// first packet lies at or before `before` (the keyframe before the wanted one),
// the sign of a demuxer that took the timestamp for another kind; elsewhere when
// the mark is found on a packet from another byte position; ended when the data
// ran out first.
Landing find_marked_picture(FasContext* c, int64_t mark, int64_t before, int64_t key_pos) {
  // Once the marked packet is in, the picture leaves the decoder within its
  // reordering depth plus one picture per frame thread.
  const int allowance = 16 + c->decoder->has_b_frames + (c->decoder->thread_count > 0 ? c->decoder->thread_count : 16);
  int after = -1;
  bool first = true;
  while (decode_picture(c)) {
    if (c->picture_dts == mark) return from_recorded_position(c, key_pos) ? landing_found : landing_elsewhere;
    if (c->seek_first_dts != kNoTimestamp) {
      if (c->seek_first_dts > mark) return landing_missed;
      if (first && before != kNoTimestamp && c->seek_first_dts <= before) return landing_early;
    }
    first = false;
    if (c->last_dts != kNoTimestamp && c->last_dts >= mark && ++after > allowance) return landing_missed;
  }
  return landing_ended;
}

// After the demuxer was opened anew: decodes up to picture `index`, which the
// counting pass saw with this mark from this position (unknown positions pass);
// elsewhere when another picture stands there (the file changed since), ended when
// the data ran out first. Pictures are counted rather than found by their mark:
// joined recordings repeat their timestamps, so the same mark may come earlier.
Landing find_numbered_picture(FasContext* c, int index, int64_t mark, int64_t key_pos) {
  for (int n = 0; decode_picture(c); ++n)
    if (n == index) return c->picture_dts == mark && from_recorded_position(c, key_pos) ? landing_found : landing_elsewhere;
  return landing_ended;
}

// Whether a decoder for counting on threads turns the damage it meets into errors of
// its calls. The H.264 decoder's frame threads conceal damage without an error and
// raise the pictures' damage flags only sometimes; told to, it fails the call
// instead, on every thread. Other decoders keep their flags on threads (MPEG-4,
// MPEG-2) or meet damage the demuxer already flagged (HEVC in MPEG-TS); the MPEG-4
// decoder even aborts the program when told to fail on frame threads.
bool fails_on_damage(const AVCodec* codec, int threads) {
  return codec->id == AV_CODEC_ID_H264 && (threads > 1 || (threads == 0 && av_cpu_count() > 1));
}

// Makes the decoder of the video stream with `threads` threads (0: one per
// processor, frame and slice threads) in place of the one in use; a negative
// AVERROR when it cannot be made, and the decoder in use stays. A decoder made
// `for_counting` stops at damage where threads would hide it (fails_on_damage): its
// pictures are numbered, never handed out.
int open_decoder(FasContext* c, const AVCodec* codec, int threads, bool for_counting) {
  const AVStream* stream = c->demuxer->streams[c->video_stream];
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  if (!decoder) return AVERROR(ENOMEM);
  int r = avcodec_parameters_to_context(decoder, stream->codecpar);
  if (r >= 0) {
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threads;  // the pictures' marks do not depend on it
    decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (for_counting && fails_on_damage(codec, threads)) decoder->err_recognition |= AV_EF_EXPLODE;
    r = avcodec_open2(decoder, codec, nullptr);
  }
  if (r < 0) {
    avcodec_free_context(&decoder);
    return r == AVERROR(ENOMEM) ? r : AVERROR_DECODER_NOT_FOUND;
  }
  avcodec_free_context(&c->decoder);
  c->decoder = decoder;
  return 0;
}

// Reading a damaged stream
// ------------------------
// A stream in which the counting pass met damage was counted on one thread (see
// count_to_the_end), and one thread decodes its damaged stretches ever after: read
// in order from the keyframe before each run of them (or from further back, where
// the run's seeks start), after a seek from where "Damage and seeks" says.
// Everywhere else it makes the same pictures on threads, which only run faster:
// so the decoder is made anew, with threads or with one, at the keyframes where
// that changes, and decoding goes on from a seek to that keyframe, which a new
// decoder needs. Streams whose seeks start from the start of the file keep their
// one thread.
bool switches_threads(const FasContext* c) {
  return c->damage_concealed && c->table.completed && c->threads > 1 && !c->seek_unreliable;
}

// Whether decoding from the keyframe entry at or before picture `index` runs on one thread.
bool one_thread_from(const FasContext* c, int index) { return seek_table_damage_ahead(&c->table, index); }

// Whether decoding from the keyframe entry at or before picture `index` needs a
// decoder of the other number of threads.
bool threads_differ_from(const FasContext* c, int index) {
  return switches_threads(c) && one_thread_from(c, index) != (c->decoder->thread_count == 1);
}

// The decoder for decoding from the keyframe entry at or before picture `index`
// after a seek: made anew where it runs the other number of threads, and in a
// stream with damage at every seek, else the one in use, emptied. False when a new
// one cannot be made (the one in use stays).
//
// An emptied decoder is not a new one: it keeps some of what it decoded before
// the seek. Where damage took a picture whole, the HEVC decoder, emptied after
// reading on past it, conceals the pictures that miss it as a reference otherwise
// than a new decoder started at the same place, so in a damaged stream the
// pictures after a seek would depend on what was read before it. A new decoder
// makes the pictures of FFmpeg's own decode of the same packets, which is what the
// counting pass's digests and every start in "Damage and seeks" go by. Without
// damage the bytes after a keyframe decide every picture, and emptying the decoder
// is enough.
bool decoder_for(FasContext* c, int index) {
  int threads = c->decoder->thread_count;
  if (threads_differ_from(c, index))
    threads = one_thread_from(c, index) ? 1 : 0;
  else if (!c->damage_concealed) {
    avcodec_flush_buffers(c->decoder);
    return true;
  }
  const bool counting = (c->decoder->err_recognition & AV_EF_EXPLODE) != 0;  // stays a counting one
  return open_decoder(c, c->decoder->codec, threads, counting) >= 0;
}

// Whether the next picture, `index`, is a keyframe entry at which the decoder changes.
bool threads_change_at(const FasContext* c, int index) {
  if (!threads_differ_from(c, index)) return false;
  FasSeekEntry entry;
  return seek_table_find(&c->table, &entry, index, 0) == seek_table_ok && entry.frame_index == index;
}

// Opens the file's demuxer anew: the one position every container reaches
// exactly, with the packets stamped as on the first pass (a seek to the first
// timestamp or to byte 0 does neither everywhere: Matroska's first DTS may lie
// before its first cluster, and AVI or Matroska do not restart at byte 0).
int open_demuxer(FasContext* c) {
  avformat_close_input(&c->demuxer);
  const int r = file_only_open_input(&c->demuxer, &c->guard, nullptr);
  if (r != 0) return r < 0 ? r : AVERROR_INVALIDDATA;
  return avformat_find_stream_info(c->demuxer, nullptr);
}

// Back to the start of the file, where sequential decoding began. The demuxer in
// use stays when the file cannot be opened anew (an MP4 file cut while open has
// lost the index at its end, which the demuxer in use read at open): with it the
// rest of the file can still be reached.
int seek_to_file_start(FasContext* c) {
  AVFormatContext* kept = c->demuxer;
  c->demuxer = nullptr;
  int r = open_demuxer(c);
  if (r >= 0 && (unsigned)c->video_stream < c->demuxer->nb_streams) {
    avformat_close_input(&kept);
    return 0;
  }
  avformat_close_input(&c->demuxer);
  c->demuxer = kept;
  return r >= 0 ? AVERROR_INVALIDDATA : r;
}

// The demuxer seek for a table entry: by timestamp where the entry has one, by byte
// where only its position is known, else to the start of the file (*reopened).
int seek_to_entry(FasContext* c, const FasSeekEntry* entry, bool* reopened) {
  *reopened = false;
  if (entry->start_dts == kNoTimestamp || (entry->frame_index == 0 && c->start_by_reopen)) {
    if (entry->frame_index != 0 && entry->start_pos >= 0 && !(c->demuxer->iformat->flags & AVFMT_NO_BYTE_SEEK))
      return av_seek_frame(c->demuxer, -1, entry->start_pos, AVSEEK_FLAG_BYTE);
    *reopened = true;
    return seek_to_file_start(c);
  }
  int64_t start = c->seek_by_pts && entry->start_pts != kNoTimestamp ? entry->start_pts : entry->start_dts;
  return av_seek_frame(c->demuxer, c->video_stream, start, AVSEEK_FLAG_BACKWARD);
}

// Positions on the recorded keyframe nearest at or before target. Each retry
// starts one table entry further back or aims at an earlier keyframe; when no
// recorded start reaches the keyframe, decoding from the start of the file is
// tried once; the switch to presentation timestamps happens once. So the loop ends.
//
// Demuxers do not agree on what a seek timestamp means: AVI and MPEG streams seek
// by decode timestamps, MP4 and Matroska by presentation timestamps, so that with
// B-frames a seek by the keyframe's DTS lands a whole keyframe early there (exact,
// but a group of pictures slower). Seeks go by DTS until one lands that early, and
// by the keyframe's PTS from then on.
FasResult offset_seek(FasContext* c, int target, int offset) {
  if (!usable(c)) {
    fas_error("invalid or unopened context");
    return fas_invalid_argument;
  }
  if (known_gone(c, target)) {
    c->frame_index = -2;
    c->has_frame = 0;
    fas_error("seek to keyframe failed (the file was cut before it)");
    return fas_no_more_frames;
  }
  bool tried_file_start = false;
  for (;;) {
    FasSeekEntry entry;
    bool from_file_start = false;
    // In or after damage, from a keyframe where reading on and a seek leave the decoder
    // alike, or from a damaged stretch's own keyframe, checked.
    const int start = seek_start(c, target);
    if (c->seek_unreliable && !tried_file_start) {
      // Only the start of the file is a known position (see above).
      if (seek_table_find(&c->table, &entry, start, 0) != seek_table_ok) {
        fas_error("error while searching seek table");
        return fas_seek_error;
      }
      from_file_start = tried_file_start = true;
    } else if (seek_table_find(&c->table, &entry, start, offset) != seek_table_ok) {
      if (offset == 0 || tried_file_start || seek_table_find(&c->table, &entry, start, 0) != seek_table_ok) {
        fas_error("error while searching seek table");
        return fas_seek_error;
      }
      from_file_start = tried_file_start = true;
    } else if (entry.frame_index == c->frame_index && c->has_frame) {
      return fas_success;
    }
    // The mark of the keyframe before the wanted one, to tell an early landing.
    FasSeekEntry previous;
    int64_t before = kNoTimestamp;
    if (offset == 0 && !from_file_start && !c->seek_by_pts && entry.start_pts != kNoTimestamp &&
        seek_table_find(&c->table, &previous, entry.frame_index - 1, 0) == seek_table_ok)
      before = previous.end_dts;

    // From here on the old position is gone until the keyframe is found.
    c->frame_index = -2;
    c->has_frame = 0;
    if (!decoder_for(c, entry.frame_index)) {
      fas_error("unable to allocate buffer");
      return fas_out_of_memory;
    }
    bool reopened = from_file_start;
    int r = from_file_start ? seek_to_file_start(c) : seek_to_entry(c, &entry, &reopened);
    if (r < 0) {
      fas_error("seek to keyframe failed");
      return fas_seek_error;
    }
    c->draining = 0;
    c->rgb_valid = 0;
    c->seek_first_dts = kNoTimestamp;
    forget_short_packets(c);
    c->damage_carried = 0;

    Landing landing = reopened ? find_numbered_picture(c, entry.frame_index, entry.end_dts, entry.key_pos)
                               : find_marked_picture(c, entry.end_dts, before, entry.key_pos);
    if (landing == landing_ended && note_gone(c, entry.frame_index)) {
      fas_error("seek to keyframe failed (the file was cut before it)");
      return fas_no_more_frames;
    }
    if (landing == landing_ended) landing = landing_missed;
    if (landing == landing_elsewhere) {
      if (from_file_start) {
        fas_error("seek to keyframe failed");
        return fas_seek_error;
      }
      fas_warning("seek landed on other data than its timestamp, decoding from the start of the file");
      c->seek_unreliable = 1;
      continue;
    }
    if (landing == landing_early) {
      fas_warning("seek landed a keyframe early, seeking by presentation timestamps");
      c->seek_by_pts = 1;
      continue;
    }
    if (landing == landing_missed) {
      if (from_file_start) {
        fas_error("seek to keyframe failed");
        return fas_seek_error;
      }
      // The first timestamp does not lead to the first picture: the start is reached anew.
      if (entry.frame_index == 0) c->start_by_reopen = 1;
      fas_warning("missed keyframe, trying previous keyframe");
      ++offset;
      continue;
    }
    if (!c->picture->key_frame && entry.frame_index != 0) {
      fas_warning("found keyframe, but not labeled as keyframe, so trying previous keyframe.");
      target = entry.frame_index - 1;
      offset = 0;
      continue;
    }
    c->frame_index = entry.frame_index;
    c->has_frame = 1;
    // The start of the file is where reading on began; any other damaged keyframe is
    // checked, and so is a start before a run (see "Damage and seeks").
    const bool checked = c->table.completed && entry.frame_index != 0;
    const bool before_run = seek_table_damage_ahead(&c->table, entry.frame_index);
    c->checking = !checked ? 0 : entry.damaged ? 1 : before_run ? 2 : 0;
    c->checked_from = entry.frame_index;
    c->own_starts += c->checking == 1;
    if (c->checking == 1 && !picture_as_counted(c)) {
      c->own_misses += 1;
      seek_table_mark_dependent(&c->table, entry.frame_index);
      offset = 0;
      continue;
    }
    judge_picture(c);
    return fas_success;
  }
}

// Whether decoding on to `target`, ahead in the same run of damaged stretches,
// costs fewer pictures than a checked start at its stretch's keyframe `own` is
// expected to: that start decodes from `own`, and from the run's start as well as
// often as such starts have missed so far in this file.
bool cheaper_on_in_run(const FasContext* c, int target, int own) {
  const int run = seek_table_run_start(&c->table, target);
  if (own == run || run != seek_table_run_start(&c->table, c->frame_index)) return false;
  const double missed = (c->own_misses + 1.0) / (c->own_starts + 2.0);
  return target - c->frame_index < (target - own) + missed * (target - run);
}

// The current picture, found to differ from the counting pass's after a checked
// seek, decoded anew from before its run of damaged stretches, or from further
// before it than the start just checked, where later seeks to it and the pictures
// after it in its stretch start from now on.
FasResult decode_anew(FasContext* c) {
  const int at = c->frame_index;
  if (c->checking == 2) {
    // A picture without a digest is only known right from the start of the file.
    seek_table_reach_back(&c->table, at, frame_marks_digest(&c->marks, at) ? c->checked_from : -1);
  } else {
    c->own_misses += 1;
    seek_table_mark_dependent(&c->table, at);
  }
  FasResult r = offset_seek(c, at, 0);
  while (r == fas_success && c->has_frame && c->frame_index < at) r = fas_advance(c);
  return r;
}

void close_context(FasContext* c) {
  avcodec_free_context(&c->decoder);
  avformat_close_input(&c->demuxer);  // also frees a context that was never opened
  av_frame_free(&c->picture);
  av_frame_free(&c->next_picture);
  av_packet_free(&c->packet);
  sws_freeContext(c->scaler);
  c->scaler = nullptr;
  av_freep(&c->rgb_pixels);
  seek_table_release(&c->table);
  frame_marks_release(&c->marks);
  file_only_release(&c->guard);
  c->is_open = 0;
  free(c);
}

// The scaler converts only into its own aligned buffer, never into a caller's
// rows: its vector code is taken or left by the destination's alignment and
// stride, and the two round differently, so converting into rows that happen to
// lie elsewhere would make the same picture come out with other pixels. Its
// vector YUV to RGB path converts whole groups of 16 pixels and leaves out the
// last, partial group of a row when the stride cannot hold all of it: rows hold
// the width rounded up to 32 pixels, as FFmpeg's own frame buffers do.
int rgb_stride(const FasContext* c) { return FFALIGN(3 * FFALIGN(c->stored_width, 32), 64); }

// The kept RGB copy into rows of `stride` bytes, in the shown orientation.
void copy_rows(const FasContext* c, uint8_t* pixels, int64_t stride) {
  orientation_copy_rgb(c->orientation, c->rgb_pixels, rgb_stride(c), c->stored_width, c->stored_height, pixels,
                       stride);
}

// Converts the current picture into rows of packed RGB.
bool scale_to_rgb(FasContext* c, uint8_t* pixels, int stride) {
  const AVFrame* p = c->picture;
  c->scaler = sws_getCachedContext(c->scaler, p->width, p->height, (AVPixelFormat)p->format, c->stored_width,
                                   c->stored_height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!c->scaler) return false;
  // The matrix and range follow the stream's tags, as FFmpeg's own conversion
  // does: BT.709 pictures with BT.601 coefficients come out visibly off. An
  // untagged stream gets the scaler's default (BT.601), an untagged range the
  // one the pixel format implies (full for the JPEG formats).
  int* in_table;
  int* out_table;
  int in_full, out_full, brightness, contrast, saturation;
  if (sws_getColorspaceDetails(c->scaler, &in_table, &in_full, &out_table, &out_full, &brightness, &contrast,
                               &saturation) >= 0) {
    const int* tagged = sws_getCoefficients(p->colorspace);
    if (p->color_range != AVCOL_RANGE_UNSPECIFIED) in_full = p->color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(c->scaler, tagged, in_full, tagged, out_full, brightness, contrast, saturation);
  }
  uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  return sws_scale(c->scaler, p->data, p->linesize, 0, p->height, planes, strides) == c->stored_height;
}

// Fills the kept RGB copy of the current picture unless it holds it already.
bool convert_to_rgb(FasContext* c) {
  if (c->rgb_valid) return true;
  if (!c->rgb_pixels) {
    int64_t size = (int64_t)rgb_stride(c) * c->stored_height + AV_INPUT_BUFFER_PADDING_SIZE;
    if (size > INT32_MAX) return false;
    c->rgb_pixels = static_cast<uint8_t*>(av_malloc((size_t)size));
    if (!c->rgb_pixels) return false;
  }
  const int fill = Kestrel::Video::fas_rgb_fill;
  if (fill >= 0 && fill <= 255)
    memset(c->rgb_pixels, fill, (size_t)rgb_stride(c) * c->stored_height);
  if (!scale_to_rgb(c, c->rgb_pixels, rgb_stride(c))) return false;
  c->rgb_valid = 1;
  return true;
}

}  // namespace

int fas_rgb_fill = -1;
int fas_watch_lost_packets = 1;

void fas_startup(int flag) {
  const int on = flag == 1 ? 1 : 0;
  // One setting at a time, so the switches and FFmpeg's level always agree. FFmpeg's
  // level is a plain variable its own threads read while they log: it is written
  // only when it changes, which the readers' calls with the same flag never do.
  static std::mutex setting;
  std::lock_guard<std::mutex> lock(setting);
  Kestrel::Video::SHOW_ERROR_MESSAGES = on;
  Kestrel::Video::SHOW_WARNING_MESSAGES = on;
  const int level = on ? AV_LOG_INFO : AV_LOG_QUIET;
  if (av_log_get_level() != level) av_log_set_level(level);
  // FFmpeg 5 registers its formats and codecs itself; nothing else to do.
}

FasResult fas_open_file(FasContext** out, const char* file_name) { return fas_open_file_why(out, file_name, nullptr); }

namespace {

FasOpenFailure failure_of_errno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return fas_open_missing;
    case ENAMETOOLONG:
      return fas_open_name_too_long;
    case ELOOP:
      return fas_open_link_loop;
    case EISDIR:
      return fas_open_directory;
    case EACCES:
    case EPERM:
      return fas_open_permission;
    case ENOMEM:
      return fas_open_no_memory;
    case ENXIO:
      return fas_open_not_regular;
    default:
      return fas_open_unreadable;
  }
}

}  // namespace

FasResult fas_open_file_why(FasContext** out, const char* file_name, FasOpenFailure* why_out) {
  FasOpenFailure ignored;
  FasOpenFailure& why = why_out ? *why_out : ignored;
  why = fas_open_unreadable;
  if (!out) {
    fas_error("NULL context pointer provided");
    return fas_invalid_argument;
  }
  *out = nullptr;
  if (!file_name) {
    fas_error("failure to open file");
    return fas_invalid_argument;
  }
  // FIFOs, devices and sockets are refused before FFmpeg opens them: opening a FIFO
  // without a writer blocks for ever, and a device never ends.
  if (int error = RegularFileError(file_name)) {
    why = failure_of_errno(error);
    fas_error("failure to open file");
    return fas_unsupported_format;
  }
  FasContext* c = static_cast<FasContext*>(calloc(1, sizeof(FasContext)));
  if (!c) {
    fas_error("unable to allocate buffer");
    why = fas_open_no_memory;
    return fas_out_of_memory;
  }
  c->is_open = 1;
  c->has_frame = 1;
  c->frame_index = -1;
  c->picture_dts = c->last_dts = c->first_dts = c->seek_first_dts = kNoTimestamp;
  c->first_dts_pos = -1;
  for (auto& k : c->key_packets) {
    k.dts = k.pts = kNoTimestamp;
    k.pos = -1;
  }
  forget_short_packets(c);
  c->opened_size = c->gone_size = -1;
  c->gone_from = INT_MAX;
  c->damage_packet = -1;
  c->digest_from = INT_MAX;
  seek_table_init(&c->table, -1);

  if (!file_only_prepare(&c->guard, file_name)) {
    fas_error("unable to allocate buffer");
    close_context(c);
    why = fas_open_no_memory;
    return fas_out_of_memory;
  }
  int r = open_demuxer(c);
  if (r == AVERROR(ENOMEM) && !c->demuxer) {
    why = fas_open_no_memory;
    fas_error("unable to allocate buffer");
    close_context(c);
    why = fas_open_no_memory;
    return fas_out_of_memory;
  }
  if (r < 0) {
    why = r == AVERROR(EACCES) || r == AVERROR(EPERM) ? fas_open_permission : fas_open_unreadable;
    fas_error(c->demuxer && c->demuxer->iformat ? "could not extract stream information" : "failure to open file");
    close_context(c);
    return fas_unsupported_format;
  }
  c->opened_size = current_size(c);
  if (Kestrel::Video::SHOW_WARNING_MESSAGES.load(std::memory_order_relaxed))
    av_dump_format(c->demuxer, 0, c->guard.url, 0);

  c->video_stream = -1;
  for (unsigned i = 0; i < c->demuxer->nb_streams; ++i) {
    const AVStream* s = c->demuxer->streams[i];
    // Cover art is a one-picture "video" stream beside the real content.
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      c->video_stream = (int)i;
      break;
    }
  }
  if (c->video_stream < 0) {
    why = fas_open_no_video;
    fas_error("failure to find a video stream");
    close_context(c);
    return fas_unsupported_format;
  }
  AVStream* stream = c->demuxer->streams[c->video_stream];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    why = fas_open_no_decoder;
    fas_error("failed to find correct video codec");
    close_context(c);
    return fas_unsupported_codec;
  }
  // Threads, one per processor, until the counting pass meets damage; pictures
  // too small to pay for frame threads decode on one throughout.
  const int opened = open_decoder(c, codec, decoder_threads(stream->codecpar), true);
  if (opened >= 0) c->threads = c->decoder->thread_count;
  if (opened < 0) {
    why = opened == AVERROR(ENOMEM) ? fas_open_no_memory : fas_open_no_decoder;
    fas_error(opened == AVERROR(ENOMEM) ? "unable to allocate buffer" : "failed to open codec");
    close_context(c);
    return opened == AVERROR(ENOMEM) ? fas_out_of_memory : fas_unsupported_codec;
  }
  c->picture = av_frame_alloc();
  c->next_picture = av_frame_alloc();
  c->packet = av_packet_alloc();
  if (!c->picture || !c->next_picture || !c->packet) {
    fas_error("failed to allocate frame buffer");
    close_context(c);
    why = fas_open_no_memory;
    return fas_out_of_memory;
  }

  // The caller owns the context from here on, also when no first picture comes.
  *out = c;
  why = fas_open_no_frames;
  if (fas_advance(c) != fas_success) {
    fas_error("failure decoding first frame");
    return fas_no_more_frames;
  }
  if (!c->has_frame) {
    fas_error("couldn't find a first frame (no valid frames in video stream)");
    return fas_no_more_frames;
  }
  c->stored_width = c->picture->width;
  c->stored_height = c->picture->height;
  // The stream's matrix (a container's, as MP4's track matrix), which FFmpeg's
  // tools and OpenCV both apply. The matrix H.264 and HEVC pictures may carry
  // of their own comes with single pictures and would change the size midway.
  c->orientation = orientation_of_matrix(reinterpret_cast<const int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
  orientation_size(c->orientation, c->stored_width, c->stored_height, &c->width, &c->height);
  if (c->width <= 0 || c->height <= 0) {
    c->has_frame = 0;
    fas_error("couldn't find a first frame (no valid frames in video stream)");
    return fas_no_more_frames;
  }
  why = fas_open_ok;
  return fas_success;
}

FasResult fas_close_video(FasContext* context) {
  if (!context) {
    fas_error("NULL context provided for fas_close_video()");
    return fas_invalid_argument;
  }
  if (!context->is_open) {
    fas_warning("Redundant attempt to close an inactive video");
    return fas_success;
  }
  close_context(context);
  return fas_success;
}

int fas_has_frame(const FasContext* context) {
  if (!context) {
    fas_error("NULL context provided for fas_get_frame_index()");
    return 0;
  }
  return context->is_open ? context->has_frame : 0;
}

int fas_get_frame_index(const FasContext* context) {
  if (!context) {
    fas_error("NULL context provided for fas_get_frame_index()");
    return FAS_NO_VIDEO_INDEX;
  }
  if (!context->is_open) {
    fas_error("No video is open for fas_get_frame_index()");
    return FAS_NO_VIDEO_INDEX;
  }
  return context->frame_index;
}

FasResult fas_advance(FasContext* context) {
  if (!usable(context)) {
    fas_error("invalid or unopened context");
    return fas_invalid_argument;
  }
  if (!context->has_frame) {
    fas_warning("tried to advance after end of frames");
    return fas_success;
  }
  // A new decoder starts at its keyframe (see "Reading a damaged stream").
  if (threads_change_at(context, context->frame_index + 1)) return offset_seek(context, context->frame_index + 1, 0);
  context->frame_index += 1;
  if (!decode_picture(context)) {
    context->has_frame = 0;
    context->table.completed = 1;
    note_gone(context, context->frame_index);
    return fas_success;
  }
  record_picture(context);
  judge_picture(context);
  if (context->checking) {
    // A stretch without damage, and no damage after it, makes the same pictures
    // whatever came before it.
    if (!seek_table_damage_ahead(&context->table, context->frame_index))
      context->checking = 0;
    else if (seek_table_damaged(&context->table, context->frame_index) && !picture_as_counted(context))
      return decode_anew(context);
  }
  return fas_success;
}

FasResult fas_copy_rgb_frame(FasContext* context, FasRgbFrame* frame) {
  if (!usable(context)) {
    fas_error("null context or inactive video");
    return fas_invalid_argument;
  }
  if (!frame) {
    fas_error("null image_ptr on get_frame");
    return fas_invalid_argument;
  }
  if (!context->has_frame) {
    fas_error("no frame available for extraction");
    return fas_no_more_frames;
  }
  if (context->picture_damaged) {
    fas_error("the frame was decoded from damaged data");
    return fas_decoding_error;
  }
  const int64_t row = 3 * (int64_t)context->width;
  const int64_t size = row * context->height;
  if (size <= 0 || size > INT32_MAX || !convert_to_rgb(context)) {
    fas_error("unable to allocate space for RGB image");
    return fas_out_of_memory;
  }
  uint8_t* data = static_cast<uint8_t*>(malloc((size_t)size));
  if (!data) {
    fas_error("unable to allocate space for RGB image");
    return fas_out_of_memory;
  }
  copy_rows(context, data, row);
  frame->data = data;
  frame->width = context->width;
  frame->height = context->height;
  frame->row_bytes = (int)row;
  frame->pixel_layout = FAS_RGB24_LAYOUT;
  return fas_success;
}

void fas_release_rgb_frame(FasRgbFrame frame) { free(frame.data); }

FasResult fas_write_rgb(FasContext* context, uint8_t* pixels, int64_t stride) {
  if (!usable(context) || !pixels || stride < 3 * (int64_t)context->width) {
    fas_error("null context or inactive video");
    return fas_invalid_argument;
  }
  if (!context->has_frame) {
    fas_error("no frame available for extraction");
    return fas_no_more_frames;
  }
  if (context->picture_damaged) {
    fas_error("the frame was decoded from damaged data");
    return fas_decoding_error;
  }
  if (!convert_to_rgb(context)) {
    fas_error("unable to allocate space for RGB image");
    return fas_out_of_memory;
  }
  copy_rows(context, pixels, stride);
  return fas_success;
}

FasResult fas_seek_keyframe(FasContext* context, int target) { return offset_seek(context, target, 0); }

FasResult fas_seek_to_frame(FasContext* context, int target) {
  if (!usable(context)) {
    fas_error("invalid or unopened context");
    return fas_invalid_argument;
  }
  if (target == context->frame_index && context->has_frame) return fas_success;

  // A target ahead in the current stretch (no recorded keyframe between here and
  // there) is reached faster by decoding on than by seeking back, and so may one
  // ahead in the same run of damaged stretches (cheaper_on_in_run).
  FasSeekEntry nearest;
  // Where seeks only start from the file's start, every target ahead is.
  bool decode_on =
      context->has_frame && context->frame_index >= 0 && target > context->frame_index &&
      (context->seek_unreliable ||
       (seek_table_find(&context->table, &nearest, seek_start(context, target), 0) == seek_table_ok &&
        (nearest.frame_index <= context->frame_index || cheaper_on_in_run(context, target, nearest.frame_index))));
  if (!decode_on) {
    FasResult r = fas_seek_keyframe(context, target);
    if (r != fas_success) {
      fas_error("error advancing to key frame before seek");
      return r;
    }
  }
  while (context->frame_index < target && context->has_frame) fas_advance(context);
  if (!context->has_frame || context->frame_index != target) {
    fas_error("error advancing to request frame (probably out of range)");
    return fas_seek_error;
  }
  return fas_success;
}

namespace {

// Pictures decoded whole before the first one digested: more than the decoder
// holds back for reordering, so that every digested picture was decoded whole.
const int kWholeBeforeDigests = 32;

// Whether the counting decoder skips the loop filter and inverse transform.
void skip_filters(FasContext* c, bool skip, AVDiscard loop_filter, AVDiscard idct) {
  c->decoder->skip_loop_filter = skip ? AVDISCARD_ALL : loop_filter;
  c->decoder->skip_idct = skip ? AVDISCARD_ALL : idct;
}

// Where complete_table stops before the end of the stream.
enum CountStop {
  stop_at_end,
  stop_at_damage,      // when the decoder meets damage
  stop_after_damage,   // at a keyframe well past damage met on this pass (past_damage)
};

// Stretches without damage the one-thread count passes after damage before the
// rest of the file is counted on threads at first (see count_rest).
const int kCleanBeforeScout = 2;

// Where stop_after_damage stops: at a keyframe entry after damage met once
// `damage_since` packets were sent, when neither the keyframe's stretch nor the
// `clean` ones before it hold any.
struct PastDamage {
  int64_t damage_since;
  int clean;
};

bool past_damage(const FasContext* c, PastDamage past) {
  const FasSeekTable& t = c->table;
  if (c->damage_packet < past.damage_since || t.n_entries <= past.clean) return false;
  if (t.entries[t.n_entries - 1].frame_index != c->frame_index) return false;
  for (int i = t.n_entries - 1 - past.clean; i < t.n_entries; ++i)
    if (t.entries[i].damaged) return false;
  return true;
}

bool stops_here(const FasContext* c, CountStop stop, PastDamage past, const LostPacketWatch* watch) {
  if (stop == stop_at_damage) return c->damage_concealed || lost_packet_watch_flagged(watch);
  return stop == stop_after_damage && past_damage(c, past);
}

// Decodes on to the end of the stream, so that the table is complete, or until
// `stop` (the table is then left incomplete, with success); stop_at_damage stops
// too once the watch saw a packet flagged ahead.
FasResult complete_table(FasContext* context, CountStop stop, PastDamage past = {0, kCleanBeforeScout},
                         const LostPacketWatch* watch = nullptr) {
  if (!usable(context)) {
    fas_error("invalid or unopened context");
    return fas_invalid_argument;
  }
  if (context->table.completed) return fas_success;
  // At the frontier of what was decoded the table goes on from here; anywhere
  // else decoding resumes from the last keyframe before the frontier.
  bool at_frontier = context->has_frame && context->frame_index == context->table.n_frames - 1;
  if (!at_frontier) {
    FasResult r = fas_seek_keyframe(context, context->table.n_frames - 1);
    if (r != fas_success) {
      fas_error("failed when trying to complete seek table (1) (first frame not labeled keyframe?)");
      return r;
    }
  }
  // Only the pictures' number and keyframe flags count here, and the table leaves
  // the layer at the end, so no picture decoded on this pass is ever handed out
  // (every later one follows a seek, which empties the decoder): the loop filter
  // and the inverse transform, a large part of the decoding, can be skipped, except
  // where the pictures' digests are recorded (see "Damage and seeks").
  const AVDiscard loop_filter = context->decoder->skip_loop_filter, idct = context->decoder->skip_idct;
  while (context->has_frame && !stops_here(context, stop, past, watch)) {
    const bool whole = (int64_t)context->frame_index + 1 + kWholeBeforeDigests >= context->digest_from;
    skip_filters(context, !whole, loop_filter, idct);
    fas_advance(context);
  }
  skip_filters(context, false, loop_filter, idct);
  if (stops_here(context, stop, past, watch)) return fas_success;
  if (!context->table.completed) {
    fas_error("failed when trying to complete seek table (2)");
    return fas_seek_error;
  }
  return fas_success;
}

// Where the counting pass that met damage records its digests from (see "Damage
// and seeks"): two stretches before the one the damage was met in, as far back as
// threads and reordering may have held pictures back then. The stretch before a
// damaged keyframe is marked too (key_after_damage), so the first run of damaged
// stretches starts where the digests do.
int digests_start(const FasContext* c) {
  const int held_back = c->decoder->thread_count + c->decoder->has_b_frames + 1;
  const int from = seek_table_keyframe_before(&c->table, c->frame_index - held_back, 2);
  return from < 0 ? 0 : from;
}

// digests_start for a count the watch stopped before it reached the flagged
// packet, from the packets' numbers: up to the damage each packet makes a picture,
// and a stretch's keyframe comes first of its packets (or, in an open GOP, after
// pictures shown before it), so the picture of packet n is shown as number n - 1
// or later, less the pictures reordering puts before it. Held back by that
// reordering once more, for pictures a damaged start of the file left out.
int watched_digests_start(const FasContext* c, const LostPacketFinding& found) {
  const int64_t reordering = c->decoder->has_b_frames + 1;
  const int64_t damaged_from = found.flagged_packet - 1 - reordering;
  const std::vector<int64_t>& keys = found.key_packets;
  const size_t before = std::upper_bound(keys.begin(), keys.end(), damaged_from + 1) - keys.begin();
  if (before <= 2) return 0;
  const int64_t from = keys[before - 3] - 1 - reordering;
  return from < 0 ? 0 : (int)std::min<int64_t>(from, INT_MAX);
}

// Back to the state of a context just opened, on a decoder of one thread, with the
// first picture decoded, recording digests from picture `digest_from` on; false when
// that fails. What the seeks learnt of the demuxer stays, and so does the damage
// met: the context keeps its one thread.
bool restart_on_one_thread(FasContext* c, int digest_from) {
  if (seek_to_file_start(c) < 0 || open_decoder(c, c->decoder->codec, 1, false) < 0) return false;
  av_frame_unref(c->picture);
  c->frame_index = -1;
  c->has_frame = 1;
  c->draining = 0;
  c->rgb_valid = 0;
  seek_table_release(&c->table);
  seek_table_init(&c->table, -1);
  frame_marks_release(&c->marks);
  c->picture_dts = c->last_dts = c->first_dts = c->seek_first_dts = kNoTimestamp;
  c->first_dts_pos = -1;
  for (auto& k : c->key_packets) k = FasKeyPacket{kNoTimestamp, kNoTimestamp, -1, 0};
  forget_short_packets(c);
  c->picture_short = c->picture_damaged = c->damage_carried = 0;
  c->gone_from = INT_MAX;
  c->gone_size = -1;
  c->packets_sent = 0;
  c->damage_packet = -1;
  c->checking = 0;
  c->digest_from = digest_from;
  return fas_advance(c) == fas_success && c->has_frame;
}

// Counting the rest on threads
// ----------------------------
// After damage the one-thread count decodes whole pictures, which costs far more
// than counting on threads. Where the damage is over, the rest of the file is
// counted by a scout as well: a context of its own on the same file, on a thread
// of its own with a decoder on every processor but one, which takes over the table
// and marks so far and counts on from the keyframe this context stopped at. This
// context goes on beside it in order, as it must to keep what its decoder holds (a
// seek would lose it, see "Damage and seeks"), and never waits for it: without
// whole pictures as far as the scout found the way clear, up to where the whole
// pictures would have to start were the scout to meet damage next (digests_start
// of the scout), and with whole pictures beyond, as without a scout. Where the
// scout reaches the end of the file, its count completes this context's table.
// Where it meets damage, this context decodes whole pictures from where the scout
// has them start on, and the next scout takes over once that damage is left
// behind. So a clean rest costs about what the count on threads costs, and the
// rest of a file with more damage no more than the count on one thread.

// What the scout found.
enum ScoutFinding {
  scout_counted,      // the rest of the file, without damage
  scout_met_damage,
  scout_unavailable,  // it could not count on (seek, memory, the end of a cut file)
};

// What the scout tells the count beside it, and the count the scout: under its
// lock.
struct ScoutBoard {
  std::mutex lock;
  int whole_from = INT_MIN;  // where whole pictures would start, were damage met next
  bool finished = false;
  bool cancelled = false;    // the count beside it stopped: the scout stops too
  ScoutFinding found = scout_unavailable;
};

// The scout's threads: every processor but the one the count beside it runs on,
// which the scout's threads would slow (on two processors, by half).
int scout_threads() { return std::max(1, av_cpu_count() - 1); }

// A scout for the counts of `c`: its own context on the same file as far as the
// size tells, with its own demuxer and decoder; NULL when none can be made (a file
// that grew or was cut since the open is counted by `c` alone).
FasContext* open_scout(const FasContext* c) {
  FasContext* scout = nullptr;
  if (fas_open_file(&scout, file_only_name(&c->guard)) == fas_success &&
      scout->video_stream == c->video_stream && scout->opened_size == c->opened_size)
    return scout;
  if (scout) fas_close_video(scout);
  return nullptr;
}

// The scout's start: the count of `c` so far, what its seeks learnt of the demuxer,
// and a new decoder, free of the damage an earlier scouting met. False when out of
// memory.
bool take_over_count(FasContext* scout, const FasContext* c) {
  seek_table_release(&scout->table);
  seek_table_init(&scout->table, c->table.n_entries);
  for (int i = 0; i < c->table.n_entries; ++i)
    if (seek_table_append(&scout->table, &c->table.entries[i]) != seek_table_ok) return false;
  scout->table.n_frames = c->table.n_frames;
  frame_marks_release(&scout->marks);
  for (int i = 0; i < c->marks.count; ++i)
    if (!frame_marks_note(&scout->marks, i, c->marks.marks[i]) || scout->marks.count != i + 1) return false;
  scout->seek_by_pts = c->seek_by_pts;
  scout->start_by_reopen = c->start_by_reopen;
  scout->seek_unreliable = c->seek_unreliable;
  scout->damage_concealed = 0;
  scout->damage_packet = -1;
  return open_decoder(scout, scout->decoder->codec, scout_threads(), true) >= 0;
}

// The scout's thread: counts from the keyframe its table ends at to the end of the
// file or the first damage, telling the board how far the way is clear.
void scout_on(FasContext* scout, ScoutBoard* board) {
  FasResult r = fas_seek_keyframe(scout, scout->table.n_frames - 1);
  skip_filters(scout, true, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT);
  bool cancelled = false;
  while (r == fas_success && scout->has_frame && !scout->damage_concealed && !cancelled) {
    const int whole_from = digests_start(scout);
    {
      std::lock_guard<std::mutex> hold(board->lock);
      cancelled = board->cancelled;
      board->whole_from = std::max(board->whole_from, whole_from);
    }
    if (!cancelled) r = fas_advance(scout);
  }
  std::lock_guard<std::mutex> hold(board->lock);
  if (r == fas_success && scout->damage_concealed)
    board->found = scout_met_damage;
  else if (r == fas_success && scout->table.completed)
    board->found = scout_counted;
  board->finished = true;
}

// Counts on in `c` beside the scout until it is done: without whole pictures as
// far as the scout found the way clear, whole ones where it has not yet, so that
// `c` never waits for it, and with their digests where the 32 pictures before them
// were whole too. True when some pictures were decoded without whole pictures.
bool follow_scout(FasContext* c, ScoutBoard* board) {
  const AVDiscard loop_filter = c->decoder->skip_loop_filter, idct = c->decoder->skip_idct;
  bool skipped = false;
  while (c->has_frame) {
    int clear_to;
    {
      std::lock_guard<std::mutex> hold(board->lock);
      if (board->finished) break;
      clear_to = board->whole_from;
    }
    const int next = c->frame_index + 1;
    const bool skip = (int64_t)next + kWholeBeforeDigests < clear_to;
    if (skip) {
      skipped = true;
      c->digest_from = std::max(c->digest_from, next + 1 + kWholeBeforeDigests);
    }
    skip_filters(c, skip, loop_filter, idct);
    fas_advance(c);
  }
  std::lock_guard<std::mutex> hold(board->lock);
  board->cancelled = true;
  skip_filters(c, false, loop_filter, idct);
  return skipped;
}

// Whether the scout counted the pictures `c` counted behind it as `c` did.
bool counts_agree(const FasContext* c, const FasContext* scout, int from) {
  for (int i = from; i < c->marks.count; ++i)
    if (i >= scout->marks.count || frame_marks_differ(&scout->marks, i, c->marks.marks[i])) return false;
  return true;
}

// Completes the table and marks of `c` from the scout's count to the end.
void take_back_count(FasContext* c, const FasContext* scout) {
  for (int i = 0; i < scout->table.n_entries; ++i)
    seek_table_append(&c->table, &scout->table.entries[i]);  // only those beyond; one not booked: seeks start further back
  for (int i = c->marks.count; i < scout->marks.count; ++i)
    if (!frame_marks_note(&c->marks, i, scout->marks.marks[i])) break;  // the rest go unchecked
  c->table.n_frames = scout->table.n_frames;
  c->table.completed = 1;
  c->seek_by_pts |= scout->seek_by_pts;
  c->start_by_reopen |= scout->start_by_reopen;
  c->seek_unreliable |= scout->seek_unreliable;
}

// Counts the rest of the file from the current picture of `c`, a keyframe entry:
// the scout on threads, `c` beside it. Where the scout met damage, `c` decodes
// whole pictures with their digests from where the scout would have them start on
// (digest_from), and *skipped says whether `c` decoded pictures without whole
// pictures beside the scout.
ScoutFinding scout_rest(FasContext* c, FasContext* scout, bool* skipped) {
  *skipped = false;
  if (!take_over_count(scout, c)) return scout_unavailable;
  const int from = c->frame_index;
  ScoutBoard board;
  std::thread counting;
  try {
    counting = std::thread(scout_on, scout, &board);
  } catch (const std::system_error&) {
    return scout_unavailable;  // no thread to be had: `c` counts on alone
  }
  *skipped = follow_scout(c, &board);
  counting.join();
  if (board.found == scout_met_damage) c->digest_from = std::max(c->digest_from, board.whole_from);
  if (board.found != scout_counted) return board.found;
  if (!counts_agree(c, scout, from + 1)) return scout_unavailable;
  take_back_count(c, scout);
  return scout_counted;
}

// The one-thread count after the restart, to the end of the file, handing the
// rest to a scout each time it has left damage behind (see "Counting the rest on
// threads"). Runs that start where whole pictures were not decoded before them
// (before the first digests, or from a scout's start to a little before the damage
// it met) count as dependent: their digests may hold what no seek can make. A
// scout that meets damage before this context could go without whole pictures
// beside it has only cost processors, so the next one waits for twice as many
// clean stretches: a file damaged every few stretches is counted on one thread.
FasResult count_rest(FasContext* c) {
  FasContext* scout = nullptr;
  bool scouting = c->threads > 1 && !c->seek_unreliable;
  PastDamage past{0, kCleanBeforeScout};
  int skipped_from = 0, skipped_to = c->digest_from;
  FasResult counted;
  for (;;) {
    counted = complete_table(c, scouting ? stop_after_damage : stop_at_end, past);
    seek_table_depend_between(&c->table, skipped_from, skipped_to);
    if (counted != fas_success || c->table.completed) break;
    if (!scout) scout = open_scout(c);
    bool skipped = false;
    const int from = c->frame_index;
    const ScoutFinding found = scout ? scout_rest(c, scout, &skipped) : scout_unavailable;
    if (skipped) {
      skipped_from = from;
      skipped_to = c->digest_from;
    }
    if (found == scout_counted) break;
    // The context meets that damage itself; after it, the next scout.
    scouting = scouting && scout && found == scout_met_damage;
    past.damage_since = c->packets_sent;
    if (!skipped) past.clean = std::min(2 * past.clean, 1 << 20);
  }
  seek_table_depend_between(&c->table, skipped_from, skipped_to);
  if (scout) fas_close_video(scout);
  return counted;
}

// The counting pass. On the decoder's threads it makes the pictures of one thread
// wherever it meets no damage, so a stream without damage is counted and read on
// threads. Where there is damage, frame threads conceal it otherwise than one
// thread does, and differently from run to run and after each seek (which thread
// decodes which picture, and when, changes what a concealed block is taken from),
// so at the first sign of it the count starts again from the start of the file on
// one thread, which conceals the same damage the same way on every pass, and the
// context keeps that thread. The signs are all the context's own: errors of the
// decoder's calls (which the counting decoder raises at damage, see
// fails_on_damage), the damage flags of its pictures, and packets the demuxer
// flags as corrupt. FFmpeg's log is the program's, and is left alone. Since all
// that was decoded before such a packet is decoded again, a watch reads the
// packets ahead and stops the count at the first one flagged (LostPacketWatch.h).
FasResult count_to_the_end(FasContext* c) {
  LostPacketWatch* watch =
      fas_watch_lost_packets
          ? lost_packet_watch_start(file_only_name(&c->guard), c->demuxer->iformat->name,
                                    c->demuxer->streams[c->video_stream]->id)
          : nullptr;
  const FasResult r = complete_table(c, stop_at_damage, {0, kCleanBeforeScout}, watch);
  const LostPacketFinding found = lost_packet_watch_stop(watch);
  if (r != fas_success) return r;
  if (c->table.completed) {
    if (c->decoder->thread_count == 1) return fas_success;
    // Read on threads from here on, by a decoder that conceals damage as FFmpeg's
    // own does; the counting one is left at the end of the stream anyway.
    if (open_decoder(c, c->decoder->codec, 0, false) < 0) {
      fas_error("unable to allocate buffer");
      return fas_out_of_memory;
    }
    return fas_success;
  }
  // From the start of the file, on threads and on one thread alike: a start at a
  // keyframe before the damage would leave out what the decoder keeps of the
  // pictures before it, and the digests must be of the pictures reading in order
  // makes (see "Damage and seeks").
  // Stopped by the watch, the count has not met the damage yet.
  const int digest_from = c->damage_concealed ? digests_start(c) : watched_digests_start(c, found);
  if (!restart_on_one_thread(c, digest_from)) {
    fas_error("failed to restart the count on one thread");
    return fas_seek_error;
  }
  return count_rest(c);
}

}  // namespace

FasResult fas_complete_table(FasContext* context) { return complete_table(context, stop_at_end); }

int fas_count_frames(FasContext* context) {
  int known = fas_known_frame_count(context);
  if (known >= 0 || !usable(context)) return known;
  int at = fas_get_frame_index(context);
  if (count_to_the_end(context) != fas_success) {
    fas_error("failed in get_frame_count trying to complete the seek table");
    return -1;
  }
  if (at >= 0 && fas_seek_to_frame(context, at) != fas_success) {
    fas_error("failed in get_frame_count when trying to seek back to original location");
    return -1;
  }
  known = fas_known_frame_count(context);
  if (known < 0) fas_warning("get_frame_count failed");
  return known;
}

int fas_known_frame_count(const FasContext* context) {
  if (!usable(context)) {
    fas_error("NULL or invalid context");
    return -1;
  }
  return context->table.completed ? context->table.n_frames : -1;
}

int fas_file_cut(const FasContext* context) { return usable(context) && is_cut(context) ? 1 : 0; }

int fas_frame_width(const FasContext* context) { return usable(context) ? context->width : 0; }

int fas_frame_height(const FasContext* context) { return usable(context) ? context->height : 0; }

double fas_frame_rate(const FasContext* context) {
  if (!usable(context)) return 0.0;
  AVRational rate = context->demuxer->streams[context->video_stream]->r_frame_rate;
  return rate.den ? (double)rate.num / rate.den : 0.0;
}

}  // namespace Video
}  // namespace Kestrel

// Frame-accurate access to the video stream of a file over FFmpeg's demuxer and
// decoder: pictures are numbered from 0 in the order the decoder delivers them, a
// keyframe table is recorded while decoding, and any picture number is reached by
// a seek to the nearest recorded keyframe and decoding forward.
//
// A plain C-style layer: one context per open file, small integer results, no
// threads of its own beyond the decoder's and two that live only while a file is
// counted: one that reads an MPEG-TS file's packets ahead for lost data
// (LostPacketWatch.h) and, in a damaged file, one that counts its clean rest (see
// "Counting the rest on threads" in Fas.cpp); no locks on a context (a context
// belongs to one caller at a time).
#pragma once

#include <stdint.h>

#include "FasLog.h"
#include "FileOnly.h"
#include "FrameMarks.h"
#include "Orientation.h"
#include "SeekTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Kestrel {
namespace Video {

enum FasResult {
  fas_success = 0,
  fas_failure = 1,
  fas_invalid_argument = 2,
  fas_out_of_memory = 3,
  fas_unsupported_format = 4,
  fas_unsupported_codec = 5,
  fas_no_more_frames = 6,
  fas_decoding_error = 7,
  fas_seek_error = 8,
};

// What fas_get_frame_index answers for a null or closed context: negative, and
// unlike -1 (before the first picture) and -2 (a keyframe seek under way) never a
// state an open context is in.
const int FAS_NO_VIDEO_INDEX = -3;

// For tests: when 0 to 255, the byte the kept RGB copy is filled with before
// every conversion, so that bytes the scaler leaves alone stand out; -1 (the
// default) for none. Set only while no context converts.
extern int fas_rgb_fill;

// For tests: 0 leaves the counting pass to meet a lost packet in its own time, as
// where no watch reads ahead of it (see LostPacketWatch.h); 1, the default, starts
// one. Set only while no context counts.
extern int fas_watch_lost_packets;

// The only layout handed out: 8-bit R, G, B per pixel, rows packed.
const int FAS_RGB24_LAYOUT = 2;

// Key packets remembered until their picture leaves the decoder: more than the
// decoder's delay can hold (reordering plus frame threads).
const int FAS_KEY_PACKETS = 64;

struct FasRgbFrame {
  uint8_t* data;  // C allocator; the caller's until fas_release_rgb_frame
  int width;
  int height;
  int row_bytes;  // 3 x width
  int pixel_layout;
};

// A key packet as it was read: its mark, PTS and byte position, and its number
// among the packets sent to the decoder (see FasContext::damage_packet).
struct FasKeyPacket {
  int64_t dts, pts, pos;  // dts: the packet's mark
  int64_t number;
};

struct FasContext {
  int is_open;  // 1 while open
  int has_frame;    // 1 while decoding can go on
  int frame_index;  // current picture; -1 before the first, -2 while a keyframe seek is under way
  FasSeekTable table;
  AVFormatContext* demuxer;
  AVCodecContext* decoder;
  int video_stream;
  AVFrame* picture;       // the current picture
  AVFrame* next_picture;  // receives from the decoder, so that the end of the stream keeps the current one
  AVPacket* packet;
  SwsContext* scaler;     // cached between pictures (sws_getCachedContext)
  uint8_t* rgb_pixels;    // RGB copy of the current picture, made on first use and kept
  int rgb_valid;
  int width;              // size of every picture handed out, in the shown orientation
  int height;
  int stored_width;       // the same before the orientation is applied: what the scaler makes
  int stored_height;
  FasOrientation orientation;  // from the stream's display matrix
  int draining;           // the demuxer is exhausted and the decoder is being emptied
  int64_t picture_dts;    // mark of the current picture (see Fas.cpp)
  int64_t last_dts;       // mark of the last packet of the video stream sent to the decoder
  int64_t first_dts;      // DTS of the first packet of the video stream that has one
  int64_t first_dts_pos;  // its byte position; -1 before it was read
  int64_t seek_first_dts; // mark of the first packet read after the last demuxer seek
  int seek_by_pts;        // the demuxer was seen to seek by presentation timestamps
  int start_by_reopen;    // the first timestamp was seen not to lead to the first picture
  int seek_unreliable;    // a seek was seen to land on other data than its timestamp says
  FasKeyPacket key_packets[FAS_KEY_PACKETS];  // the last key packets read, a ring
  int key_next;
  // Damage: see judge_picture in Fas.cpp.
  struct {
    int64_t mark, pos;
  } short_packets[FAS_KEY_PACKETS];  // the last packets read short at the end of the file, a ring
  int short_next;
  int picture_short;     // the current picture's own packet was read short
  int damage_concealed;  // the decoder met damaged data (see count_to_the_end in Fas.cpp)
  int threads;             // the threads the decoder opened with (see DecoderThreads.h)
  int64_t packets_sent;    // packets of the video stream sent to the decoder since the context opened
  int64_t damage_packet;   // the number of the packet sent last when damage was last met; -1 before any
  int picture_damaged;   // the current picture is not to be handed out
  int damage_carried;    // a damaged picture came since the last intact keyframe picture
  FasFrameMarks marks;   // every picture's mark on the counting pass
  int digest_from;       // the counting pass records the digest of every picture from this number on
  int checking;          // decoding since the last seek compares each picture with its digest: 1 after a
                         // start at a damaged stretch's keyframe, 2 at the one before a run (see
                         // "Damage and seeks" in Fas.cpp)
  int checked_from;      // the keyframe the checked decoding started at
  int own_starts;        // checked starts at a damaged stretch's own keyframe so far
  int own_misses;        // those of them that gave another picture than reading on
  // A file cut short while open: what lies beyond its end is gone, and no seek
  // from further back brings it back.
  int64_t opened_size;   // the file's size at open; -1 unknown
  int gone_from;         // pictures from this number on lie beyond the end of the cut file
  int64_t gone_size;     // the file's size when that was seen
  FileOnlyGuard guard;
};

// Why an open failed, for callers that tell their users.
enum FasOpenFailure {
  fas_open_ok = 0,
  fas_open_missing,        // no such file (or a folder on the way is missing)
  fas_open_name_too_long,
  fas_open_link_loop,      // too many symbolic links on the way
  fas_open_directory,
  fas_open_not_regular,    // a FIFO, device or socket
  fas_open_permission,
  fas_open_unreadable,     // no format FFmpeg reads, or damaged beyond reading
  fas_open_no_video,       // readable, but without a video stream
  fas_open_no_decoder,     // a video codec FFmpeg cannot decode
  fas_open_no_frames,      // a video stream without one decodable picture
  fas_open_no_memory,
};

// Sets the logging switches and FFmpeg's log level (1: on, anything else: off).
// Safe on several threads at once: readers and writers created on different threads
// all call it.
void fas_startup(int flag);
FasResult fas_open_file(FasContext** out, const char* file_name);
// fas_open_file that also says why it failed (why may be NULL).
FasResult fas_open_file_why(FasContext** out, const char* file_name, FasOpenFailure* why);
FasResult fas_close_video(FasContext* context);

int fas_has_frame(const FasContext* context);
int fas_get_frame_index(const FasContext* context);
FasResult fas_advance(FasContext* context);

// Both copies refuse, with fas_decoding_error, only what the layer itself sees to
// be damaged: a picture whose packet was read short at the end of the file (a
// file cut through it), a picture other than the one the counting pass numbered
// so, or from another byte position (the file changed since: a packet was lost
// before it), and one decoded after such a picture before the next intact
// keyframe. Every other picture is handed out as the decoder makes it, concealed
// or not: the decoder's own damage reports depend on its threads and timing.
FasResult fas_copy_rgb_frame(FasContext* context, FasRgbFrame* frame);
void fas_release_rgb_frame(FasRgbFrame frame);
// The current picture as packed RGB into the caller's rows (height rows of
// `stride` >= 3 x width bytes): the same pixels as fas_copy_rgb_frame, without its
// intermediate block.
FasResult fas_write_rgb(FasContext* context, uint8_t* pixels, int64_t stride);

FasResult fas_seek_keyframe(FasContext* context, int target);
FasResult fas_seek_to_frame(FasContext* context, int target);
FasResult fas_complete_table(FasContext* context);
// Counts on the decoder's threads that every context opens with (one for small
// pictures, see DecoderThreads.h); a count on several that meets damaged data
// starts again on one thread, which decodes the damaged
// stretches from then on (threads the rest; see "Reading a damaged stream" in Fas.cpp);
// so does a count on one thread, to decode whole pictures from a little before the
// damage on and record their digests (see "Damage and seeks"); once the damage is
// behind it, the rest is counted on threads beside it (see "Counting the rest on
// threads").
// Until the count, an H.264 decoder on threads fails at damage instead of concealing
// it (see fails_on_damage in Fas.cpp): count before reading a file that may be damaged.
int fas_count_frames(FasContext* context);
int fas_known_frame_count(const FasContext* context);
// 1 when the file is shorter now than when it was opened (0 too for a null or
// closed context): pictures that can no longer be reached were cut off, not damaged.
int fas_file_cut(const FasContext* context);

int fas_frame_width(const FasContext* context);
int fas_frame_height(const FasContext* context);
double fas_frame_rate(const FasContext* context);

}  // namespace Video
}  // namespace Kestrel

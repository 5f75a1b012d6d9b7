// Watching a file's packets for lost data ahead of its decoding.
//
// The MPEG-TS demuxer flags a packet it lost data of (a continuity counter jumped
// inside it), and the counting pass takes such a packet for damage: it then counts
// again from the start of the file on one thread, and what it decoded up to the
// packet is lost. Reading the packets alone costs a small share of decoding them,
// so a watch reads the same file's packets on a thread of its own and tells of the
// first one flagged, long before the decoding gets there.
#pragma once

#include <stdint.h>

#include <vector>

namespace Kestrel {
namespace Video {

struct LostPacketWatch;

// Starts a watch over the packets of the stream with this id (AVStream::id) in the
// file; NULL where the format flags no lost data, on one processor, or where no thread
// or memory is to be had.
LostPacketWatch* lost_packet_watch_start(const char* file_name, const char* format_name, int stream_id);

// Whether a packet of the stream was flagged: safe beside the watch's thread.
bool lost_packet_watch_flagged(const LostPacketWatch* watch);

// What a finished watch found: the flagged packet's number among the stream's
// packets, counted from 1 (0 when none was), and the numbers of the key packets
// before it.
struct LostPacketFinding {
  int64_t flagged_packet = 0;
  std::vector<int64_t> key_packets;
};

// Stops the watch, waits for its thread and frees it; what it found by then.
LostPacketFinding lost_packet_watch_stop(LostPacketWatch* watch);

}  // namespace Video
}  // namespace Kestrel

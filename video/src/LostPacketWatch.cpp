#include "LostPacketWatch.h"

#include <string.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "FileOnly.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
}

namespace Kestrel {
namespace Video {

struct LostPacketWatch {
  FileOnlyGuard guard{};
  AVFormatContext* demuxer = nullptr;
  int stream_id = 0;
  std::atomic<bool> flagged{false};  // `found` holds the flagged packet once set
  std::atomic<bool> cancelled{false};
  LostPacketFinding found;
  std::thread thread;
};

namespace {

// The formats whose demuxer flags the packets it lost data of. Matroska, MP4 and
// the other formats with an index flag none: their damage lies inside packets.
bool flags_lost_data(const char* format_name) { return format_name && strcmp(format_name, "mpegts") == 0; }

void release(LostPacketWatch* watch) {
  avformat_close_input(&watch->demuxer);
  file_only_release(&watch->guard);
  delete watch;
}

// The demuxer of the watch, as the counting context's own is opened (FileOnly.h),
// without the probing of the streams: packets are told by their stream's id.
bool open_demuxer(LostPacketWatch* watch, const char* file_name, const char* format_name) {
  const AVInputFormat* format = av_find_input_format(format_name);
  return format && file_only_prepare(&watch->guard, file_name) &&
         file_only_open_input(&watch->demuxer, &watch->guard, format) == 0;
}

// The watch's thread: reads packets to the end of the file, the first flagged one
// of the stream, or until cancelled.
void watch_packets(LostPacketWatch* watch) {
  AVPacket* packet = av_packet_alloc();
  int64_t number = 0;
  try {
    while (packet && !watch->cancelled.load(std::memory_order_relaxed) && av_read_frame(watch->demuxer, packet) >= 0) {
      const AVStream* stream = watch->demuxer->streams[packet->stream_index];
      const bool ours = stream->id == watch->stream_id;
      const int flags = packet->flags;
      av_packet_unref(packet);
      if (!ours) continue;
      number += 1;
      if (flags & AV_PKT_FLAG_CORRUPT) {
        watch->found.flagged_packet = number;
        watch->flagged.store(true, std::memory_order_release);
        break;
      }
      if (flags & AV_PKT_FLAG_KEY) watch->found.key_packets.push_back(number);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the count meets the flag itself.
  }
  av_packet_free(&packet);
}

}  // namespace

LostPacketWatch* lost_packet_watch_start(const char* file_name, const char* format_name, int stream_id) {
  // On one processor the watch's reading would only slow the count of a clean file.
  if (!file_name || !flags_lost_data(format_name) || av_cpu_count() < 2) return nullptr;
  LostPacketWatch* watch = new (std::nothrow) LostPacketWatch;
  if (!watch) return nullptr;
  watch->stream_id = stream_id;
  if (!open_demuxer(watch, file_name, format_name)) {
    release(watch);
    return nullptr;
  }
  try {
    watch->thread = std::thread(watch_packets, watch);
  } catch (const std::system_error&) {
    release(watch);
    return nullptr;
  }
  return watch;
}

bool lost_packet_watch_flagged(const LostPacketWatch* watch) {
  return watch && watch->flagged.load(std::memory_order_acquire);
}

LostPacketFinding lost_packet_watch_stop(LostPacketWatch* watch) {
  if (!watch) return {};
  watch->cancelled.store(true, std::memory_order_relaxed);
  watch->thread.join();
  LostPacketFinding found = std::move(watch->found);
  if (!found.flagged_packet) found.key_packets.clear();
  release(watch);
  return found;
}

}  // namespace Video
}  // namespace Kestrel

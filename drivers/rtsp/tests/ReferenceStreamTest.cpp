// A clip made by ffmpeg is sent as RTP by ffmpeg itself (stream copy) through the
// relay, and every picture decoded from it is compared with FFmpeg's own decode of
// the clip: the same bitstream gives the same pictures, so colours must follow the
// stream's matrix and range, every column of every width must be converted, and
// reordering, stray or forged packets and a stranger's stream must neither lose frames
// beyond the bound nor hand out a picture that is not one of the clip's, nor one
// twice. How many frames a reader can get at all depends on the processor time the
// machine leaves it, so the bound is a share of what FFmpeg, beside the receiver,
// decodes from an undamaged copy of the same datagrams; where it decodes nothing, the
// machine could not carry the stream and the count is not judged. Where FFmpeg reads
// the same damaged datagrams too, at least as many frames as it gets must come out.
#include <gtest/gtest.h>

#include <math.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "H264Assembly.h"
#include "ImageCompare.h"
#include "JpegAssembly.h"
#include "PeerProcess.h"
#include "RtpRelay.h"
#include "RtpTestPackets.h"
#include "SdpFile.h"
#include "TestData.h"

namespace {

struct ClipCase {
  const char* Name;
  int Width, Height, Frames;
  std::vector<std::string> Encoder;  // ffmpeg's output options for the clip
  RtpTest::Damage Damage;
  double MinShare;   // of the frames FFmpeg gets from the undamaged stream, that must come out
  int MaxLevels;     // largest difference from FFmpeg's pixel allowed
  bool AgainstFfmpeg = false;  // FFmpeg reads the same datagrams: at least its frames
  bool AnyPort = false;        // no sender port from the session: any port of the host
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-profile:v", "baseline", "-g", "30", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kBt709 = {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
const std::vector<std::string> kMjpeg = {"-c:v", "mjpeg", "-huffman", "default", "-pix_fmt", "yuvj420p", "-q:v", "4"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A keyframe every half second, where each stall of the sender ends: the pictures it
// sends after a stall do not refer to those it skipped.
const std::vector<std::string> kX264Stalling = Join(kX264, {"-g", "15"});

const RtpTest::Damage kClean{};
RtpTest::Damage Reordered() { RtpTest::Damage d; d.Reorder = 0.05; return d; }
RtpTest::Damage Strays() { RtpTest::Damage d; d.Stray = 1.0; return d; }
RtpTest::Damage Forged() { RtpTest::Damage d; d.ForgedPairs = true; return d; }
RtpTest::Damage StrangerFirst(int payloadType) { RtpTest::Damage d; d.StrangerPayloadType = payloadType; return d; }
RtpTest::Damage ForgerFirst() { RtpTest::Damage d; d.ForgerFirst = true; return d; }
// After every 10th datagram a burst of packets of its SSRC and clock numbered on from
// a place nearest to farthest ahead of it, or behind when both are negative.
RtpTest::Damage Bursts(int packets, int nearest, int farthest) {
  RtpTest::Damage d;
  d.Bursts = {packets, nearest, farthest};
  return d;
}
RtpTest::Damage StraysAhead() { return Bursts(1, 150, 2900); }
RtpTest::Damage Jumps() { RtpTest::Damage d; d.SequenceJump = 30000; return d; }
RtpTest::Damage ClockStep(int ms) { RtpTest::Damage d; d.ClockStepMs = ms; return d; }
RtpTest::Damage ClockStepOntoSent(int ms) {
  RtpTest::Damage d = ClockStep(ms);
  d.ClockStepOntoSent = true;
  return d;
}
// Copies of each packet's header, before it or after it, with payloads as Payload makes them.
RtpTest::Damage HeaderCopies(int before, int after,
                             RtpTest::Damage::CopyPayload payload = RtpTest::Damage::CopyPayload::kRandom) {
  RtpTest::Damage d;
  d.HeaderCopies = {before, after, payload};
  return d;
}
RtpTest::Damage JunkCopies() { return HeaderCopies(1, 0); }
const RtpTest::Damage::CopyPayload kFuStartCopy = RtpTest::Damage::CopyPayload::kFuStart;
const RtpTest::Damage::CopyPayload kOwnFuHeaderCopy = RtpTest::Damage::CopyPayload::kOwnFuHeader;
const RtpTest::Damage::CopyPayload kOwnFirst64Copy = RtpTest::Damage::CopyPayload::kOwnFirst64;
// The sender stalls half a second every 1.5 s, as one short of processor time does.
RtpTest::Damage Stalling(RtpTest::Damage d) { d.Stalls = {1500, 500}; return d; }
// A forger's numbering of 60 packets a second in the camera's name.
RtpTest::Damage Forger() { RtpTest::Damage d; d.ForgerRate = 60; return d; }
RtpTest::Damage ForgerWhileStalling() { return Stalling(Forger()); }
RtpTest::Damage BurstBeforeStalls() {
  RtpTest::Damage d = Bursts(3, 3, 60);
  d.BurstsAt = RtpTest::Damage::BurstAt::kStallStart;
  return Stalling(d);
}
// The sender pauses ForMs every EveryMs and then sends what it held at once, as one
// short of processor time does; the undamaged stream beside pauses too.
RtpTest::Damage SenderPausing(RtpTest::Damage d, int everyMs, int forMs) {
  d.Pauses = {everyMs, forMs};
  return d;
}
// Just before each pause of the sender, a burst numbered from two ahead of its last
// datagram, its packets a few milliseconds apart: they wait for the gap before them,
// which the sender's own next datagram fills after the pause.
RtpTest::Damage BurstsApartBeforePauses() {
  RtpTest::Damage d = Bursts(3, 2, 2);
  d.Bursts.ApartMs = 3;
  d.BurstsAt = RtpTest::Damage::BurstAt::kPauseStart;
  return SenderPausing(d, 500, 150);
}
RtpTest::Damage JumpAmongBurstsBehind() {
  RtpTest::Damage d = Bursts(3, -150, -2900);
  d.SequenceJumpOnce = 5000;
  return d;
}

// A junk copy of each packet's header just after the packet, and the numbering jumps
// once: the packets of the new numbering wait aside, each with its copy.
RtpTest::Damage JunkCopyAfterAcrossAJump() {
  RtpTest::Damage d = HeaderCopies(0, 1);
  d.SequenceJumpOnce = 5000;
  return d;
}

const ClipCase kCases[] = {
    {"h264_hd_bt709", 1280, 720, 12, Join(Join(kX264, kBt709), {"-color_range", "tv"}), kClean, 1.0, 1},
    {"h264_hd_bt709_full_range", 1280, 720, 8, Join(Join(kX264, kBt709), {"-color_range", "pc"}), kClean, 1.0, 1},
    {"h264_hd_untagged", 1280, 720, 8, kX264, kClean, 1.0, 1},
    {"h264_sd_bt601", 640, 480, 8, Join(kX264, {"-colorspace", "smpte170m"}), kClean, 1.0, 1},
    {"jpeg_hd", 1280, 720, 8, kMjpeg, kClean, 1.0, 1},
    // Widths whose rows the scaler's vector code leaves short unless the stride allows
    // for it.
    {"h264_width_18", 18, 32, 6, kX264, kClean, 1.0, 1},
    {"h264_width_82", 82, 32, 6, kX264, kClean, 1.0, 1},
    {"h264_width_146", 146, 32, 6, kX264, kClean, 1.0, 1},
    {"h264_width_658", 658, 64, 6, kX264, kClean, 1.0, 1},
    {"h264_width_850", 850, 64, 6, kX264, kClean, 1.0, 1},
    {"h264_width_914", 914, 64, 6, kX264, kClean, 1.0, 1},
    {"jpeg_reordered", 640, 480, 90, kMjpeg, Reordered(), 0.95, 1},
    {"h264_with_strays", 640, 480, 90, kX264, Strays(), 0.95, 1},
    {"jpeg_with_strays", 640, 480, 60, kMjpeg, Strays(), 0.95, 1},
    {"h264_reordered", 640, 480, 120, kX264, Reordered(), 0.95, 1, true},
    {"h264_forged_pairs", 640, 480, 90, kX264, Forged(), 0.95, 1},
    {"jpeg_forged_pairs", 640, 480, 60, kMjpeg, Forged(), 0.95, 1},
    {"h264_stranger_first", 640, 480, 90, kX264, StrangerFirst(96), 0.95, 1, false, true},
    {"jpeg_stranger_first", 640, 480, 60, kMjpeg, StrangerFirst(26), 0.95, 1, false, true},
    // Attackers who know the stream: a forger sending first from the camera's own
    // port, strays of its SSRC and clock where a jump after loss would land, numbers
    // that jump far every few packets.
    {"h264_forger_first", 640, 480, 90, kX264, ForgerFirst(), 0.95, 1, true},
    {"jpeg_forger_first", 640, 480, 60, kMjpeg, ForgerFirst(), 0.95, 1, true},
    {"h264_strays_ahead", 640, 480, 90, kX264, StraysAhead(), 0.95, 1, true},
    {"jpeg_strays_ahead", 640, 480, 60, kMjpeg, StraysAhead(), 0.95, 1, true},
    {"h264_jumps", 640, 480, 90, kX264, Jumps(), 0.95, 1, true},
    {"jpeg_jumps", 640, 480, 60, kMjpeg, Jumps(), 0.95, 1, true},
    {"h264_jumps_any_port", 640, 480, 90, kX264, Jumps(), 0.95, 1, true, true},
    // Bursts of three in the camera's name: a numbering of their own behind the
    // camera's, a little ahead where its next packets will land, or far ahead.
    {"h264_bursts_behind", 640, 480, 90, kX264, Bursts(3, -150, -2900), 0.95, 1, true},
    {"jpeg_bursts_behind", 640, 480, 60, kMjpeg, Bursts(3, -150, -2900), 0.95, 1, true},
    {"h264_bursts_just_ahead", 640, 480, 90, kX264, Bursts(3, 3, 60), 0.95, 1, true},
    {"jpeg_bursts_just_ahead", 640, 480, 60, kMjpeg, Bursts(3, 3, 60), 0.95, 1, true},
    {"h264_bursts_far_ahead", 640, 480, 90, kX264, Bursts(3, 150, 2900), 0.95, 1, true},
    {"jpeg_bursts_far_ahead", 640, 480, 60, kMjpeg, Bursts(3, 150, 2900), 0.95, 1, true},
    // The camera's clock steps back while its numbering goes on, as an encoder that
    // restarts keeping both does.
    {"h264_clock_back_half_second", 640, 480, 90, kX264, ClockStep(-500), 0.95, 1, true},
    {"h264_clock_back_9s", 640, 480, 90, kX264, ClockStep(-9000), 0.95, 1, true},
    {"jpeg_clock_back_half_second", 640, 480, 60, kMjpeg, ClockStep(-500), 0.95, 1, true},
    {"jpeg_clock_back_9s", 640, 480, 60, kMjpeg, ClockStep(-9000), 0.95, 1, true},
    // Small steps back by whole pictures: the instants after the step are those of
    // pictures handed out a moment before.
    {"h264_clock_back_100ms", 640, 480, 90, kX264, ClockStepOntoSent(-100), 0.95, 1, true},
    {"h264_clock_back_200ms", 640, 480, 90, kX264, ClockStepOntoSent(-200), 0.95, 1, true},
    {"h264_clock_back_300ms", 640, 480, 90, kX264, ClockStepOntoSent(-300), 0.95, 1, true},
    {"jpeg_clock_back_100ms", 640, 480, 60, kMjpeg, ClockStepOntoSent(-100), 0.95, 1, true},
    {"jpeg_clock_back_200ms", 640, 480, 60, kMjpeg, ClockStepOntoSent(-200), 0.95, 1, true},
    {"jpeg_clock_back_300ms", 640, 480, 60, kMjpeg, ClockStepOntoSent(-300), 0.95, 1, true},
    // A forger's numbering in the camera's name goes on while the camera stalls; the
    // camera goes on where it stopped. The stalls cost a third of the frames, which the
    // undamaged stream beside loses as well.
    {"h264_forger_while_stalling", 640, 480, 150, kX264Stalling, ForgerWhileStalling(), 0.95, 1, true},
    {"jpeg_forger_while_stalling", 640, 480, 150, kMjpeg, ForgerWhileStalling(), 0.95, 1, true},
    // A real jump of the camera's numbering among bursts behind; a burst just ahead
    // right before each stall (in H.264 it spoilt the references); bursts one or two
    // ahead.
    {"h264_jump_among_bursts_behind", 640, 480, 90, kX264, JumpAmongBurstsBehind(), 0.95, 1, true},
    {"jpeg_jump_among_bursts_behind", 640, 480, 60, kMjpeg, JumpAmongBurstsBehind(), 0.95, 1, true},
    {"h264_burst_before_stalls", 640, 480, 120, kX264Stalling, BurstBeforeStalls(), 0.95, 1, true},
    {"jpeg_burst_before_stalls", 640, 480, 120, kMjpeg, BurstBeforeStalls(), 0.95, 1, true},
    {"h264_bursts_next", 640, 480, 90, kX264, Bursts(3, 1, 2), 0.95, 1, true},
    {"jpeg_bursts_next", 640, 480, 60, kMjpeg, Bursts(3, 1, 2), 0.95, 1, true},
    {"h264_strays_next", 640, 480, 90, kX264, Bursts(1, 1, 2), 0.95, 1, true},
    {"jpeg_strays_next", 640, 480, 60, kMjpeg, Bursts(1, 1, 2), 0.95, 1, true},
    // A copy of each packet's header with junk payload just before the packet.
    {"h264_junk_copy_first", 640, 480, 90, kX264, JunkCopies(), 0.95, 1, true},
    {"jpeg_junk_copy_first", 640, 480, 60, kMjpeg, JunkCopies(), 0.95, 1, true},
    // Copies that fit as well as the packet: after it, an FU-A start or its own FU
    // header with junk behind (a JPEG fragment's first copy is its own already); before
    // it, several of junk, or one as long as it with its own first 64 payload bytes.
    {"h264_fu_start_copy_after", 640, 480, 90, kX264, HeaderCopies(0, 1, kFuStartCopy), 0.95, 1, true},
    {"h264_own_fu_header_copy_after", 640, 480, 90, kX264, HeaderCopies(0, 1, kOwnFuHeaderCopy), 0.95, 1, true},
    {"h264_two_junk_copies_first", 640, 480, 90, kX264, HeaderCopies(2, 0), 0.95, 1, true},
    {"jpeg_two_junk_copies_first", 640, 480, 60, kMjpeg, HeaderCopies(2, 0), 0.95, 1, true},
    {"h264_three_junk_copies_first", 640, 480, 90, kX264, HeaderCopies(3, 0), 0.95, 1, true},
    {"jpeg_three_junk_copies_first", 640, 480, 60, kMjpeg, HeaderCopies(3, 0), 0.95, 1, true},
    {"h264_own_first_64_copy_first", 640, 480, 90, kX264, HeaderCopies(1, 0, kOwnFirst64Copy), 0.95, 1, true},
    {"jpeg_own_first_64_copy_first", 640, 480, 60, kMjpeg, HeaderCopies(1, 0, kOwnFirst64Copy), 0.95, 1, true},
    {"h264_junk_copy_after_across_a_jump", 640, 480, 90, kX264, JunkCopyAfterAcrossAJump(), 0.95, 1, true},
    {"jpeg_junk_copy_after_across_a_jump", 640, 480, 60, kMjpeg, JunkCopyAfterAcrossAJump(), 0.95, 1, true},
    // Attacks while the sender pauses now and then, as on a busy machine: the pauses
    // lengthen the receiver's waits, and packets sent before them wait longer.
    {"jpeg_jumps_sender_pauses", 640, 480, 60, kMjpeg, SenderPausing(Jumps(), 700, 200), 0.95, 1, true},
    {"h264_forger_first_sender_pauses", 640, 480, 90, kX264, SenderPausing(ForgerFirst(), 1100, 400), 0.95, 1,
     true},
    {"h264_forger_while_stalling_sender_pauses", 640, 480, 150, kX264Stalling,
     SenderPausing(ForgerWhileStalling(), 650, 200), 0.95, 1, true},
    {"h264_bursts_just_ahead_sender_pauses", 640, 480, 90, kX264, SenderPausing(Bursts(3, 3, 60), 1000, 400), 0.95,
     1, true},
    {"h264_bursts_next_sender_pauses", 640, 480, 90, kX264, SenderPausing(Bursts(3, 1, 2), 500, 150), 0.95, 1,
     true},
    {"h264_bursts_apart_before_pauses", 640, 480, 90, kX264, BurstsApartBeforePauses(), 0.95, 1, true},
    // The camera pauses 0.3 s every 2 s, and a forger's numbering goes on meanwhile.
    {"h264_forger_beside_pauses", 640, 480, 150, kX264, SenderPausing(Forger(), 2000, 300), 0.95, 1, true},
    {"jpeg_forger_beside_pauses", 640, 480, 150, kMjpeg, SenderPausing(Forger(), 2000, 300), 0.95, 1, true},
};

class ReferenceStream : public ::testing::TestWithParam<ClipCase> {};
class StarvedReferenceStream : public ::testing::TestWithParam<ClipCase> {};

// The damaged streams, which are also played to a receiver short of processor time.
std::vector<ClipCase> DamagedCases() {
  std::vector<ClipCase> damaged;
  for (const ClipCase& c : kCases) {
    const RtpTest::Damage& d = c.Damage;
    bool attacked = d.ForgerFirst || d.Bursts.Packets > 0 || d.SequenceJump != 0;
    if (d.Reorder > 0 || d.Stray > 0 || d.ForgedPairs || d.StrangerPayloadType >= 0 || attacked) damaged.push_back(c);
  }
  return damaged;
}

// The calling thread, and every thread and process it starts from now on, on the one
// core it runs on, beside busy threads that take their share of it: a machine short
// of processor time, as other programs or a recognition at work leave it.
class OneBusyCore {
 public:
  explicit OneBusyCore(int busyThreads) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    pinned_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    for (int i = 0; i < busyThreads; ++i)
      busy_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~OneBusyCore() {
    stop_ = true;
    for (std::thread& t : busy_) t.join();
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool Pinned() const { return pinned_; }

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

// A consumer short of time: it stops for longer than the receiver's picture trial on
// the first packet of each stream it is given, as a recogniser setting up for it,
// and takes longer over each picture than the stream gives it, so it stays behind.
struct SlowConsumer {
  bool Slow = false;
  bool HaveStream = false;
  uint32_t Ssrc = 0;
  void Took(const RtpPacketHeader* p) {
    if (!Slow || (HaveStream && p->Ssrc == Ssrc)) return;
    HaveStream = true;
    Ssrc = p->Ssrc;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  void Made() const {
    if (Slow) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
};

// Damage that may leave FFmpeg with nothing. Forged pairs count too: its SDP reader
// takes their packets into the stream's own and, short of time, made no picture of
// a JPEG stream at all in one of 24 starved runs.
bool Attacked(const RtpTest::Damage& d) {
  return d.ForgedPairs || d.ForgerFirst || d.Bursts.Packets > 0 || d.SequenceJump != 0 || d.HeaderCopies.Before > 0 || d.HeaderCopies.After > 0 || d.ForgerRate > 0;
}

bool IsJpeg(const ClipCase& c) { return c.Encoder[1] == "mjpeg"; }

// A port pair nobody holds now, for a reader started later.
int FreePortPair() {
  int32_t port = 0;
  if (RtpProbePort(&port) != 0) return 0;
  RtpReleasePort(port);
  return port;
}

// The SDP ffmpeg's RTP muxer writes for the clip, from sending its first frame to a
// socket of ours that nobody reads.
std::string SdpOfClip(const std::string& clip, const std::string& dir) {
  int sink = RtpTest::BindLoopback(SOCK_DGRAM, 0);
  std::string sdpFile = dir + "/clip.sdp";
  RtpTest::RunCommand("ffmpeg -nostdin -v error -i " + clip + " -c copy -frames:v 1 -f rtp -sdp_file " + sdpFile +
                      " rtp://127.0.0.1:" + std::to_string(RtpTest::LocalPort(sink)));
  close(sink);
  return RtpTest::ReadWholeFile(sdpFile);
}

// ffmpeg reading the RTP datagrams that reach port, as the clip's SDP describes them,
// writing one line per frame it decodes to a file of the given name in dir.
class FfmpegRtpReader {
 public:
  FfmpegRtpReader(std::string sdp, const std::string& dir, const std::string& name, int port)
      : frames_(dir + "/" + name + "_frames.txt"), errors_(dir + "/" + name + "_errors.txt"), port_(port) {
    size_t at = sdp.find("m=video ");
    if (at == std::string::npos) return;
    size_t end = sdp.find(' ', at + 8);
    sdp.replace(at + 8, end - at - 8, std::to_string(port));
    std::string sdpFile = dir + "/" + name + ".sdp";
    FILE* f = fopen(sdpFile.c_str(), "w");
    if (!f) return;
    fputs(sdp.c_str(), f);
    fclose(f);
    // One decoding thread: frame threads would hold the last frames back from the end.
    reader_.reset(new RtpTest::PeerProcess({"ffmpeg", "-v", "error", "-threads", "1", "-protocol_whitelist",
                                            "file,udp,rtp", "-i", sdpFile, "-fps_mode", "passthrough", "-f",
                                            "framemd5", "-y", frames_},
                                           errors_));
    // Listening once it holds its port: another program that took the port first
    // leaves ffmpeg unable to bind it, and it ends. On a loaded machine ffmpeg has
    // been seen to take more than 5 s to get there.
    listening_ = reader_->WaitUntil([&] { return reader_->HoldsUdpPort(port); });
  }
  bool Listening() const { return listening_; }
  // What ffmpeg wrote to its standard error.
  std::string Errors() const { return RtpTest::ReadWholeFile(errors_); }
  struct Count {
    int Frames = 0;
    // Frames later than every one before: neither repeated nor out of order. How
    // late FFmpeg wrote them is not judged, which can only count more to its side.
    int Fresh = 0;
  };
  // Waits for ffmpeg to end and counts the frames it wrote, by their lines "stream,
  // dts, pts, duration, size, hash". The sender's RTCP BYE, once the relay has let it
  // on (byeSent), ends its input: it is waited for for as long as it runs, however
  // long a loaded machine holds it. Without a BYE nothing would end it: once it has
  // read every datagram sent to it, it is stopped (SIGTERM, on which it still writes
  // out what it decoded).
  Count Frames(bool byeSent) {
    Count count;
    if (!reader_) return count;
    if (byeSent) reader_->WaitForEnd();
    else reader_->WaitUntil([&] { return !reader_->HoldsUnreadDatagrams(port_); });
    reader_->Stop();
    std::string lines = RtpTest::ReadWholeFile(frames_);
    bool any = false;
    long long newest = 0;
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      long long dts = 0, pts = 0;
      if (lines[at] != '#' && end > at) {
        ++count.Frames;
        if (sscanf(lines.c_str() + at, "%*d, %lld, %lld", &dts, &pts) == 2 && (!any || pts > newest)) {
          ++count.Fresh;
          newest = pts;
          any = true;
        }
      }
      at = end + 1;
    }
    return count;
  }

 private:
  std::string frames_, errors_;
  int port_;
  std::unique_ptr<RtpTest::PeerProcess> reader_;
  bool listening_ = false;
};

// An ffmpeg reader listening on a free port pair, the port in *port; null when none
// started. Between the probe and ffmpeg's bind another program may take the port
// (other test runners probe at the same time): ffmpeg then ends, and another port is
// tried.
std::unique_ptr<FfmpegRtpReader> ListeningReader(const std::string& sdp, const std::string& dir,
                                                 const std::string& name, int* port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    *port = FreePortPair();
    std::unique_ptr<FfmpegRtpReader> reader(new FfmpegRtpReader(sdp, dir, name, *port));
    if (reader->Listening()) return reader;
  }
  return nullptr;
}

int MaxDifference(const RtpTest::Rgb& a, const uint8_t* b) {
  int most = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) most = std::max(most, abs((int)a.Pixels[i] - (int)b[i]));
  return most;
}

// Which of the clip's frames a picture is. Its timestamp names one, but after a clock
// step back by whole pictures the same instant names a frame before the step and one
// after it: when the one named is not the picture, the frame most like it is, judged
// on a sample of its bytes first and then whole. The picture's difference from that
// frame in *difference.
long FrameOf(const RtpTest::Rgb& ours, const std::string& frames, int count, long named, int maxLevels,
             int* difference) {
  const size_t frameBytes = ours.Pixels.size();
  const uint8_t* clip = (const uint8_t*)frames.data();
  if (named >= 0 && named < count) {
    *difference = MaxDifference(ours, clip + frameBytes * named);
    if (*difference <= maxLevels) return named;
  }
  long best = -1;
  long bestSum = 0;
  for (long i = 0; i < count; ++i) {
    long sum = 0;
    for (size_t at = 0; at < frameBytes; at += 997) sum += abs((int)ours.Pixels[at] - (int)clip[frameBytes * i + at]);
    if (best < 0 || sum < bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  int closest = MaxDifference(ours, clip + frameBytes * best);
  if (named >= 0 && named < count && closest >= *difference) return named;
  *difference = closest;
  return best;
}

// A folder removed with the record, whatever way the case ends: a clip's decoded
// frames take up to 80 MB, and a runner keeps its temporary folders to its end, so
// the cases of one runner, and several runners at once, would fill the disk.
struct RemovedFolder {
  std::string Path;
  ~RemovedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

// How long after its sending a picture is no use to a live view.
const std::chrono::milliseconds kStale(1000);

// Plays the clip through the relay to the receiver and compares what comes out;
// starved, on one busy core to a slow consumer.
void PlayClip(const ClipCase& c, bool starved) {
  std::string dir = KTest::TempDir();
  RemovedFolder removed{dir};  // the first made, so the last gone: after the peers that write there
  std::string clip = dir + "/" + c.Name + ".mkv", reference = dir + "/" + c.Name + ".rgb";
  std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
  std::string encode = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size + ":rate=30 -frames:v " +
                       std::to_string(c.Frames);
  for (const std::string& o : c.Encoder) encode += " " + o;
  ASSERT_EQ(RtpTest::RunCommand(encode + " -y " + clip), 0);
  ASSERT_EQ(RtpTest::RunCommand("ffmpeg -nostdin -v error -i " + clip + " -f rawvideo -pix_fmt rgb24 -y " + reference), 0);
  std::string frames = RtpTest::ReadWholeFile(reference);
  const size_t frameBytes = (size_t)c.Width * 3 * c.Height;
  ASSERT_EQ(frames.size(), frameBytes * c.Frames);
  std::unique_ptr<OneBusyCore> core(starved ? new OneBusyCore(2) : nullptr);
  ASSERT_TRUE(!core || core->Pinned());
  SlowConsumer consumer;
  consumer.Slow = starved;

  int32_t port = 0;
  ASSERT_EQ(RtpProbePort(&port), 0);
  // The control: what the same processor time, at the same time, lets FFmpeg decode
  // of the stream as it was sent.
  const std::string sdp = SdpOfClip(clip, dir);
  int controlPort = 0;
  std::unique_ptr<FfmpegRtpReader> controlReader = ListeningReader(sdp, dir, "control", &controlPort);
  ASSERT_TRUE(controlReader) << "ffmpeg does not read a port";
  FfmpegRtpReader& control = *controlReader;
  std::unique_ptr<FfmpegRtpReader> ffmpeg;
  int mirror = 0;
  if (c.AgainstFfmpeg) {
    ffmpeg = ListeningReader(sdp, dir, "damaged", &mirror);
    ASSERT_TRUE(ffmpeg) << "ffmpeg does not read a port";
  }
  RtpTest::RtpRelay relay(port, c.Damage, 20261218, mirror, controlPort);
  ASSERT_GT(relay.InPort(), 0);
  relay.NoteSent();
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreateEx("127.0.0.1", port, IsJpeg(c) ? 26 : 96, c.AnyPort ? 0 : relay.OutPort(), &r), 0)
      << RtpTest::LastMessage();
  // The stranger's stream is under way before the camera's starts.
  while (c.Damage.StrangerPayloadType >= 0 && relay.StrangersSent() < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string sdpFile = dir + "/" + c.Name + ".sdp";
  // Its RTCP BYE ends the FFmpeg readers' input once the receiver has had the stream.
  RtpTest::PeerProcess sender({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", clip, "-c", "copy", "-f", "rtp",
                               "-rtpflags", "send_bye", "-sdp_file", sdpFile,
                               "rtp://127.0.0.1:" + std::to_string(relay.InPort())});
  ASSERT_TRUE(sender.Started());
  H264Decoder* h264 = nullptr;
  JpegRtpDecoder* jpeg = nullptr;
  if (IsJpeg(c)) {
    ASSERT_EQ(JpegRtpDecoderCreate(&jpeg), 0);
  } else {
    std::string fmtp = RtpTest::WaitForFmtp(sender, sdpFile);
    ASSERT_FALSE(fmtp.empty()) << "ffmpeg wrote no SDP";
    ASSERT_EQ(H264DecoderCreate(fmtp.c_str(), &h264), 0) << RtpTest::LastMessage();
  }

  HKObject image = nullptr;
  bool haveFirst = false;
  uint32_t firstTimestamp = 0;
  int pictures = 0, worst = 0, worstIndex = -1;
  std::set<long> seen;
  std::vector<long> repeated, outside, afterLater, stale;
  long newest = -1;
  // Whether the consumer found nothing queued since its last picture: then it keeps
  // up, and a picture late by a second is the receiver's doing, not its own backlog.
  int64_t taken = 0;
  bool keptUp = false;
  // Until the sender has ended, the stranger is silent and nothing is left queued: a
  // consumer that fell behind the stream still gets every packet the receiver kept,
  // however long it takes.
  bool senderEnded = false;
  for (;;) {
    if (!senderEnded && !sender.Running()) {
      senderEnded = true;
      relay.SilenceStranger();
    }
    RtpPacketHeader* p = nullptr;
    RtpReceiverStats before{};
    if (RtpReceiverGetStats(r, &before) == 0 && before.Queued == taken) keptUp = true;
    KResult n = RtpReceiverGetPacket(r, &p);
    if (n < 0) {
      ASSERT_EQ(n, -1);
      if (senderEnded) break;
      continue;
    }
    ++taken;
    consumer.Took(p);
    // The clip's first timestamp is that of the sender's first packet, not a hostile peer's.
    bool hostile = p->Ssrc == RtpTest::kForgedSsrc || p->Ssrc == RtpTest::kStrangerSsrc;
    if (!haveFirst && !hostile) {
      firstTimestamp = p->Timestamp;
      haveFirst = true;
    }
    int32_t got = 0;
    if (h264) H264DepacketizeAndDecode(h264, p, (uint32_t)n, &image, &got);
    else JpegRtpDepacketizeAndDecode(jpeg, p, n, &image, &got);
    free(p);
    if (!got) continue;
    RtpReceiverReportPicture(r);
    consumer.Made();
    ++pictures;
    // The clip's frames are 1/30 s apart on the 90 kHz clock.
    uint32_t timestamp = relay.SenderTimestamp(h264 ? h264->PictureTimestamp : jpeg->PictureTimestamp);
    RtpTest::Rgb ours = RtpTest::FromImage(image);
    ASSERT_EQ(ours.Width, c.Width);
    ASSERT_EQ(ours.Height, c.Height);
    int difference = 0;
    long named = lround((int32_t)(timestamp - firstTimestamp) / 3000.0);
    long index = FrameOf(ours, frames, c.Frames, named, c.MaxLevels, &difference);
    if (index != named) timestamp = firstTimestamp + (uint32_t)(3000 * index);
    if (difference > c.MaxLevels && (named < 0 || named >= c.Frames)) {
      outside.push_back(named);
      continue;
    }
    if (!seen.insert(index).second) {
      repeated.push_back(index);
    } else if (index < newest) {
      afterLater.push_back(index);
    }
    newest = std::max(newest, index);
    // A consumer that keeps up gets each picture well within a second of its sending;
    // a starved one is behind by its own doing.
    std::chrono::steady_clock::time_point sentAt;
    if (!starved && keptUp && relay.SentAt(timestamp, &sentAt) && std::chrono::steady_clock::now() - sentAt >= kStale)
      stale.push_back(index);
    keptUp = false;
    if (difference > worst) {
      worst = difference;
      worstIndex = (int)index;
    }
  }
  const bool byeSent = relay.EndReaders();
  RtpReceiverStats stats{};
  RtpReceiverGetStats(r, &stats);
  RtpReceiverFree(r);
  H264DecoderFree(h264);
  JpegRtpDecoderFree(jpeg);
  KObjectFree(image);

  EXPECT_EQ(relay.Dropped(), 0);
  if (c.Damage.Stray > 0) {
    EXPECT_GT(relay.Strays(), relay.Forwarded() / 2);
  }
  if (c.Damage.Bursts.Packets > 0 && c.Damage.BurstsAt == RtpTest::Damage::BurstAt::kEveryTenthDatagram) {
    EXPECT_GE(relay.Strays(), relay.Forwarded() / 10 * c.Damage.Bursts.Packets);
  }
  if (c.Damage.ForgerFirst) {
    EXPECT_EQ(relay.Forged(), relay.Forwarded());
  }
  EXPECT_LE(worst, c.MaxLevels) << "frame " << worstIndex << " differs from FFmpeg's by " << worst << " levels";
  EXPECT_TRUE(repeated.empty()) << repeated.size() << " frames handed out twice, first " << repeated[0];
  EXPECT_TRUE(outside.empty()) << outside.size() << " pictures of no frame of the clip";
  EXPECT_TRUE(afterLater.empty()) << afterLater.size() << " frames after a later one, first " << afterLater[0];
  EXPECT_TRUE(stale.empty()) << stale.size() << " frames a second or more after their sending, first " << stale[0];
  const int fresh = pictures - (int)(repeated.size() + afterLater.size() + stale.size());
  const FfmpegRtpReader::Count undamaged = control.Frames(byeSent);
  EXPECT_LE(pictures, c.Frames);
  if (ffmpeg) {
    FfmpegRtpReader::Count theirs = ffmpeg->Frames(byeSent);
    printf("frames of %d: ours %d (fresh %d, repeated %zu, after a later one %zu, stale %zu), "
           "FFmpeg's %d (fresh %d), of the undamaged stream %d; the sender's longest pause %d ms\n",
           c.Frames, pictures, fresh, repeated.size(), afterLater.size(), stale.size(), theirs.Frames, theirs.Fresh,
           undamaged.Frames, relay.LongestSenderPauseMs());
    // An attack may leave FFmpeg with nothing; on other damage nothing means the
    // reader itself failed, unless the control beside got nothing either.
    if (!Attacked(c.Damage) && undamaged.Frames > 0) {
      EXPECT_GT(theirs.Frames, 0) << "ffmpeg decoded nothing: " << ffmpeg->Errors();
    }
    // FFmpeg hands out a forger's pictures beside the stream's too: past the clip's
    // frames, they count for nothing.
    EXPECT_GE(pictures, std::min(theirs.Frames, c.Frames));
    EXPECT_GE(fresh, (int)ceil(0.95 * theirs.Fresh));
  } else {
    printf("frames of %d: ours %d, FFmpeg's of the undamaged stream %d; the sender's longest pause %d ms\n", c.Frames,
           pictures, undamaged.Frames, relay.LongestSenderPauseMs());
  }
  // The frames FFmpeg got of the undamaged stream beside, on the same processor at the
  // same time, are what the machine let a reader have: when that is nothing, the
  // machine could not carry the stream, and the count has nothing to be judged by.
  if (undamaged.Frames == 0)
    GTEST_SKIP() << "the machine could not carry the stream: FFmpeg beside decoded nothing of the undamaged "
                    "copy (ours "
                 << pictures << " of " << c.Frames << "; its errors: " << control.Errors() << ")";
  EXPECT_GE(pictures, (int)ceil(c.MinShare * undamaged.Frames))
      << "FFmpeg's of the undamaged stream " << undamaged.Frames << "; queued " << stats.Queued
      << ", out of sequence " << stats.OutOfSequence << ", refused " << stats.Refused;
}

TEST_P(ReferenceStream, PicturesAreFfmpegsOwn) { PlayClip(GetParam(), false); }

// Short of processor time the receiver loses nothing a consumer that falls behind
// could still have: a little over a second of the clip leaves it well behind. FFmpeg,
// on the same core, reads every datagram the relay sends (a stranger's stream comes
// from a port of its own, which FFmpeg is not given).
TEST_P(StarvedReferenceStream, PicturesAreFfmpegsOwn) {
  ClipCase c = GetParam();
  c.Frames = std::min(c.Frames, 36);
  c.AgainstFfmpeg = true;
  PlayClip(c, true);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, StarvedReferenceStream, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.Name); });
INSTANTIATE_TEST_SUITE_P(Ffmpeg, ReferenceStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.Name); });

}  // namespace

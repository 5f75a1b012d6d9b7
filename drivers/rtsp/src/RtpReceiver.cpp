// The RTP receiver: a UDP socket read by its own thread, which checks each datagram,
// keeps to the camera's stream (RtpSourceFollower) and queues its packets in sequence
// order, bounded, for the capture thread.
#include "RtpReceiver.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "KFlat.h"
#include "RtpArrivalClock.h"
#include "RtpPort.h"
#include "RtpSourceFollower.h"
#include "RtspNet.h"

using Kestrel::Flat::Fail;
using Kestrel::Rtsp::RtpArrivalClock;
using Kestrel::Rtsp::RtpArrival;
using Kestrel::Rtsp::RtpSourceFollower;

namespace {

const int kMaxDatagram = 65536;
const int kMaxConsecutiveFailures = 2048;
// The wait for a datagram only bounds how long a stop can go unnoticed should
// shutdown not wake it; while other streams wait to take over, time is looked at
// more often.
const int kReceivePollMs = 200;
const int kCandidatePollMs = 50;
// How long the consumer may have a stream's packets without making a picture before
// another stream of the camera's host (of its port, when the session named one) is
// tried.
const int64_t kPictureTrialMs = 500;
// Datagrams read in a row before time is looked at, so that a flood cannot hold the
// deadlines off for ever.
const int kMaxBatch = 256;

struct QueuedPacket {
  RtpPacketHeader* Packet;
  int32_t Length;
  uint32_t Stream;  // RtpSourceFollower's number of the stream it belongs to
  int64_t ArrivalMs;
};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t Nanoseconds(const timespec& t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

int64_t WallNs() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

int64_t ThreadCpuNs(clockid_t clock) {
  timespec t;
  if (clock_gettime(clock, &t) != 0) return -1;
  return Nanoseconds(t);
}

}  // namespace

struct RtpReceiver {
  int32_t ClientPort = 0;
  int32_t PayloadType = 0;
  in_addr PeerAddress{};
  int32_t PeerPort = 0;  // from the session; 0: any port of the peer's host
  std::atomic<int> Socket{-1};
  int RtcpSocket = -1;   // held so nobody else takes the pair's odd port
  RtpSourceFollower Follower;         // the receiving thread's own
  RtpArrivalClock Arrivals;           // the receiving thread's own
  std::vector<RtpArrival> Ready;      // the receiving thread's: packets to queue now
  std::atomic<bool> Stopping{false};
  std::thread Thread;
  std::mutex Mutex;                  // guards Queue, Ended, the counters and the Taken/Picture records
  std::condition_variable Available; // a packet was queued or the thread ended
  std::condition_variable FreeSlots; // a packet was taken or a stop began
  std::deque<QueuedPacket> Queue;
  bool Ended = false;
  int32_t ConsecutiveFailures = 0;
  int64_t Queued = 0;
  int64_t Refused = 0;
  int64_t Strangers = 0;
  int64_t OutOfSequence = 0;
  uint32_t TakenStream = 0;      // of the packet the consumer took last
  int64_t TakenFirstMs = 0;      // arrival of the first packet it took of that stream
  int64_t TakenLastMs = 0;       // arrival of the last packet it took
  uint32_t PictureStream = 0;    // the stream the consumer last made a picture of
  uint32_t NoPictureStream = 0;  // a stream the consumer had its trial of without a picture
  clockid_t ThreadClock{};
  bool HaveThreadClock = false;
  int64_t FinalThreadCpuNs = 0;
};

namespace {

// The peer's address, and its port when the session named one: a datagram from
// anywhere else is a stranger's, whatever it holds.
bool FromPeer(const RtpReceiver* r, const sockaddr_in& from) {
  if (from.sin_family != AF_INET || from.sin_addr.s_addr != r->PeerAddress.s_addr) return false;
  return r->PeerPort == 0 || ntohs(from.sin_port) == r->PeerPort;
}

// The checks a datagram must pass before it is queued; records why it failed.
bool IsValidPacket(const RtpReceiver* r, const uint8_t* data, ssize_t length) {
  if (length < 13 || (data[0] >> 6) != 2 || length < 12 + 4 * (data[0] & 0x0F)) {
    Fail(K_E_FAILED, L"Failed receiving valid RTP packet");
    return false;
  }
  if ((data[1] & 0x7F) != r->PayloadType) {
    Fail(K_E_FAILED, L"RTP payload type mismatch");
    return false;
  }
  return true;
}

RtpPacketHeader* HostOrderCopy(const uint8_t* data, ssize_t length) {
  uint8_t* copy = (uint8_t*)malloc((size_t)length);
  if (!copy) return nullptr;
  memcpy(copy, data, (size_t)length);
  RtpPacketHeader* h = (RtpPacketHeader*)copy;
  h->SequenceNumber = ntohs(h->SequenceNumber);
  h->Timestamp = ntohl(h->Timestamp);
  h->Ssrc = ntohl(h->Ssrc);
  uint32_t* csrc = (uint32_t*)(copy + sizeof(RtpPacketHeader));
  for (int i = 0; i < (h->Flags & 0x0F); ++i) csrc[i] = ntohl(csrc[i]);
  return h;
}

// Waits for a free slot (the producer blocks rather than drop what is queued) and
// appends; false when a stop began first.
bool Enqueue(RtpReceiver* r, const RtpArrival& a) {
  std::unique_lock<std::mutex> lock(r->Mutex);
  r->FreeSlots.wait(lock, [r] { return r->Stopping.load() || r->Queue.size() < RTP_QUEUE_SLOTS; });
  if (r->Stopping) return false;
  r->Queue.push_back({a.Packet, a.Length, a.Stream, a.ArrivalMs});
  ++r->Queued;
  r->ConsecutiveFailures = 0;
  r->Available.notify_one();
  return true;
}

// Queues what the follower released; false (the rest freed) when a stop began.
bool EnqueueReady(RtpReceiver* r) {
  bool queued = true;
  for (const RtpArrival& a : r->Ready) {
    if (queued && Enqueue(r, a)) continue;
    queued = false;
    free(a.Packet);
  }
  r->Ready.clear();
  return queued;
}

void Count(RtpReceiver* r, int64_t RtpReceiver::*counter) {
  std::lock_guard<std::mutex> lock(r->Mutex);
  ++(r->*counter);
}

void CountFailure(RtpReceiver* r) {
  std::lock_guard<std::mutex> lock(r->Mutex);
  ++r->Refused;
  ++r->ConsecutiveFailures;
}

// A valid packet of the peer's host to the follower. Duplicates, packets far from the
// followed stream's numbering or clock and other streams' packets are not the peer's
// failures: they do not count towards the failure limit, or a flood of them would end
// the capture. False when a stop began.
bool Offer(RtpReceiver* r, int port, RtpPacketHeader* packet, int32_t length, int64_t arrivalMs) {
  RtpArrival arrival;
  arrival.Packet = packet;
  arrival.Length = length;
  arrival.ArrivalMs = arrivalMs;
  int followedPort = r->Follower.FollowedPort();
  switch (r->Follower.Offer(port, arrival, &r->Ready)) {
    case RtpSourceFollower::kFollowed:
      break;
    case RtpSourceFollower::kWaiting:
      Count(r, port == followedPort ? &RtpReceiver::OutOfSequence : &RtpReceiver::Strangers);
      break;
    case RtpSourceFollower::kDuplicate:
    case RtpSourceFollower::kLate:
      free(packet);
      Count(r, &RtpReceiver::OutOfSequence);
      break;
  }
  return EnqueueReady(r);
}

// Whether the consumer has had the followed stream's packets for a trial without
// making a picture of them. Asked whether or not the session named a port: a
// stranger may send first from any port of the camera's host, the camera's own one
// included.
bool FollowedGaveNoPicture(RtpReceiver* r) {
  if (!r->Follower.HasCandidates()) return false;
  uint32_t stream = r->Follower.Stream();
  std::lock_guard<std::mutex> lock(r->Mutex);
  return r->NoPictureStream == stream && r->PictureStream != stream;
}

// Time passing for the follower, up to nowMs; false when a stop began.
bool Tick(RtpReceiver* r, int64_t nowMs) {
  r->Follower.Tick(nowMs, FollowedGaveNoPicture(r), &r->Ready);
  return EnqueueReady(r);
}

// How long the next wait for a datagram may be.
int WaitMs(const RtpReceiver* r) {
  int64_t wait = r->Follower.HasCandidates() ? kCandidatePollMs : kReceivePollMs;
  int64_t deadline = r->Follower.NextDeadline();
  if (deadline >= 0) wait = std::max<int64_t>(0, std::min(wait, deadline - NowMs()));
  return (int)wait;
}

// One datagram: to the follower, dropped, or counted as a failure of the peer. False
// when the thread is to end.
bool Receive(RtpReceiver* r, const uint8_t* data, ssize_t n, const sockaddr_in& from, int64_t arrivalMs) {
  if (n > 0 && !FromPeer(r, from)) {
    Count(r, &RtpReceiver::Strangers);
    return true;
  }
  int port = ntohs(from.sin_port);
  RtpPacketHeader* packet = n > 0 && IsValidPacket(r, data, n) ? HostOrderCopy(data, n) : nullptr;
  if (packet) return Offer(r, port, packet, (int32_t)n, arrivalMs);
  if (n > 0 && r->PeerPort == 0 && port != r->Follower.FollowedPort()) {
    // Without a port from the session, only the followed stream's port is the peer's.
    Count(r, &RtpReceiver::Strangers);
    return true;
  }
  if (r->Stopping) return false;
  CountFailure(r);
  return r->ConsecutiveFailures <= kMaxConsecutiveFailures;
}

// One datagram into buffer, waiting for it unless flags say not to; its length (or
// -1 and errno), sender and arrival, by the kernel's stamp when it gave one.
ssize_t ReadDatagram(RtpReceiver* r, uint8_t* buffer, int flags, sockaddr_in* from, int64_t* pArrivalMs) {
  iovec data = {buffer, (size_t)kMaxDatagram};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr m;
  memset(&m, 0, sizeof m);
  memset(from, 0, sizeof *from);
  m.msg_name = from;
  m.msg_namelen = sizeof *from;
  m.msg_iov = &data;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t n = recvmsg(r->Socket, &m, flags);
  if (n < 0) return n;
  int64_t wallNs = WallNs(), stampNs = wallNs;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp;
    memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    stampNs = Nanoseconds(stamp);
  }
  *pArrivalMs = r->Arrivals.ArrivalMs(stampNs, wallNs, NowMs());
  return n;
}

// Everything that has arrived: one datagram, waiting at most waitMs for it, then what
// is already waiting, up to kMaxBatch, each to the follower as it is read. In
// *pJudgeMs the time up to which every datagram that arrived has been read, so that
// no deadline is judged while what would meet it still waits in the socket: the
// start of the read that found the socket empty, or the arrival of the last datagram
// read. False when the thread is to end.
bool ReceiveArrived(RtpReceiver* r, uint8_t* buffer, int waitMs, int64_t* pJudgeMs) {
  for (int i = 0; i < kMaxBatch; ++i) {
    bool wait = i == 0 && waitMs > 0;
    int64_t before = NowMs();
    sockaddr_in from;
    int64_t arrivalMs = before;  // a failed read's
    ssize_t n = ReadDatagram(r, buffer, wait ? 0 : MSG_DONTWAIT, &from, &arrivalMs);
    if (r->Stopping) return false;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // After a wait, one read more without waiting says when the socket was empty.
      if (wait) continue;
      *pJudgeMs = before;
      r->Arrivals.Emptied(before);
      return true;
    }
    if (!Receive(r, buffer, n, from, arrivalMs)) return false;
    *pJudgeMs = arrivalMs;
  }
  return true;
}

void ReceiveLoop(RtpReceiver* r) {
  uint8_t* buffer = (uint8_t*)malloc(kMaxDatagram);
  int timeoutMs = 0;  // the socket's receive timeout as last set
  while (buffer && !r->Stopping) {
    // The timeout changes only while a gap or another stream waits, and a wait
    // already over reads without blocking.
    int waitMs = WaitMs(r);
    if (waitMs > 0 && waitMs != timeoutMs) {
      timeval tv = {waitMs / 1000, (waitMs % 1000) * 1000};
      if (setsockopt(r->Socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) timeoutMs = waitMs;
    }
    int64_t judgeMs = 0;
    if (!ReceiveArrived(r, buffer, waitMs, &judgeMs) || !Tick(r, judgeMs)) break;
  }
  free(buffer);
  std::lock_guard<std::mutex> lock(r->Mutex);
  if (r->HaveThreadClock) r->FinalThreadCpuNs = ThreadCpuNs(r->ThreadClock);
  r->Ended = true;
  r->Available.notify_all();
}

// Judged, under the mutex, as the consumer asks for more: it has looked at every
// packet it took by then, so a picture made of them has been reported, however late
// its decoding ran. The trial is counted in the stream's own time, so a consumer
// behind the stream or short of processor time gets as much of it to make a picture
// of as one that keeps up.
void JudgeTrial(RtpReceiver* r) {
  if (r->TakenStream != r->PictureStream && r->TakenLastMs - r->TakenFirstMs >= kPictureTrialMs)
    r->NoPictureStream = r->TakenStream;
}

void ReleaseReceiver(RtpReceiver* r) {
  for (const QueuedPacket& q : r->Queue) free(q.Packet);
  for (const RtpArrival& a : r->Ready) free(a.Packet);
  if (r->Socket >= 0) close(r->Socket);
  if (r->RtcpSocket >= 0) close(r->RtcpSocket);
  delete r;
}

int OpenSocket(int32_t clientPort, int* pRtcpSocket, const wchar_t** error) {
  // The probe's sockets when there are: the ports have stayed ours since the probe.
  int fd = Kestrel::Rtsp::TakeProbedSocket(clientPort, pRtcpSocket);
  if (fd >= 0) return fd;
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = L"Failed to initialize socket for RTP stream";
    return -1;
  }
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons((uint16_t)clientPort);
  if (bind(fd, (const sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    *error = L"Failed to bind to a socket for RTP stream";
    return -1;
  }
  return fd;
}

}  // namespace

KResult RtpReceiverCreate(const char* url, int32_t clientPort, int32_t payloadType, RtpReceiver** ppReceiver) {
  return RtpReceiverCreateEx(url, clientPort, payloadType, 0, ppReceiver);
}

KResult RtpReceiverCreateEx(const char* url, int32_t clientPort, int32_t payloadType, int32_t peerPort,
                            RtpReceiver** ppReceiver) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(ppReceiver);
    *ppReceiver = nullptr;
    K_CHECK_NOT_NULL(url);
    K_CHECK_ARG(clientPort > 0 && clientPort < 65536, K_E_ARGUMENT_OUT_OF_RANGE, clientPort, nullptr);
    K_CHECK_ARG(payloadType >= 0 && payloadType < 128, K_E_ARGUMENT_OUT_OF_RANGE, payloadType, nullptr);
    K_CHECK_ARG(peerPort >= 0 && peerPort < 65536, K_E_ARGUMENT_OUT_OF_RANGE, peerPort, nullptr);
    Kestrel::Rtsp::UrlAuthority authority;
    in_addr peer;
    if (!Kestrel::Rtsp::ParseUrlAuthority(url, &authority) || !Kestrel::Rtsp::ResolveIpv4(authority.Host, &peer))
      return Fail(K_E_FAILED, L"Failed to initialize socket for RTP stream");
    RtpReceiver* r = new (std::nothrow) RtpReceiver;
    if (!r) return Fail(K_E_OUT_OF_MEMORY);
    r->ClientPort = clientPort;
    r->PayloadType = payloadType;
    r->PeerAddress = peer;
    r->PeerPort = peerPort;
    const wchar_t* error = nullptr;
    r->Socket = OpenSocket(clientPort, &r->RtcpSocket, &error);
    if (r->Socket < 0) {
      ReleaseReceiver(r);
      return Fail(K_E_FAILED, error);
    }
    int bufferBytes = 4 * 1024 * 1024;  // a keyframe burst at camera rates
    setsockopt(r->Socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    // Without the kernel's stamps, arrival is when a datagram is read.
    int stamps = 1;
    setsockopt(r->Socket, SOL_SOCKET, SO_TIMESTAMPNS, &stamps, sizeof stamps);
    try {
      r->Thread = std::thread(ReceiveLoop, r);
    } catch (...) {
      ReleaseReceiver(r);
      return Fail(K_E_FAILED, L"Failed to initialize socket for RTP stream");
    }
    {
      std::lock_guard<std::mutex> lock(r->Mutex);
      r->HaveThreadClock = pthread_getcpuclockid(r->Thread.native_handle(), &r->ThreadClock) == 0;
    }
    *ppReceiver = r;
    return K_OK;
  });
}

KResult RtpReceiverGetPacket(RtpReceiver* receiver, RtpPacketHeader** ppPacket) {
  if (!receiver) return Fail(K_E_ARGUMENT_NULL, nullptr, L"receiver");
  if (!ppPacket) return Fail(K_E_ARGUMENT_NULL, nullptr, L"ppPacket");
  *ppPacket = nullptr;
  std::unique_lock<std::mutex> lock(receiver->Mutex);
  JudgeTrial(receiver);
  receiver->Available.wait_for(lock, std::chrono::milliseconds(RTP_GET_PACKET_WAIT_MS),
                               [receiver] { return !receiver->Queue.empty() || receiver->Ended; });
  if (receiver->Queue.empty()) {
    if (receiver->Ended) return Fail(K_E_OVERFLOW);
    return Fail(K_E_FAILED, L"NULL packet");
  }
  QueuedPacket q = receiver->Queue.front();
  receiver->Queue.pop_front();
  receiver->FreeSlots.notify_one();
  if (q.Stream != receiver->TakenStream) {
    receiver->TakenStream = q.Stream;
    receiver->TakenFirstMs = q.ArrivalMs;
  }
  receiver->TakenLastMs = q.ArrivalMs;
  *ppPacket = q.Packet;
  return q.Length;
}

void RtpReceiverReportPicture(RtpReceiver* receiver) {
  if (!receiver) return;
  std::lock_guard<std::mutex> lock(receiver->Mutex);
  receiver->PictureStream = receiver->TakenStream;
}

void RtpReceiverFree(RtpReceiver* receiver) {
  if (!receiver) return;
  {
    std::lock_guard<std::mutex> lock(receiver->Mutex);
    receiver->Stopping = true;
    receiver->FreeSlots.notify_all();
  }
  // shutdown wakes a receive blocked on the socket; close alone would leave it asleep.
  shutdown(receiver->Socket, SHUT_RDWR);
  if (receiver->Thread.joinable()) receiver->Thread.join();
  close(receiver->Socket);
  receiver->Socket = -1;
  ReleaseReceiver(receiver);
}

KResult RtpReceiverGetStats(RtpReceiver* receiver, RtpReceiverStats* pStats) {
  if (!receiver || !pStats) return Kestrel::Flat::FailNull(receiver ? L"pStats" : L"receiver");
  std::lock_guard<std::mutex> lock(receiver->Mutex);
  pStats->Queued = receiver->Queued;
  pStats->Refused = receiver->Refused;
  pStats->Strangers = receiver->Strangers;
  pStats->OutOfSequence = receiver->OutOfSequence;
  pStats->ThreadCpuNs = receiver->Ended ? receiver->FinalThreadCpuNs
                        : receiver->HaveThreadClock ? ThreadCpuNs(receiver->ThreadClock) : 0;
  return K_OK;
}

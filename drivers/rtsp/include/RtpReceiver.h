/* RTP/UDP receiver of the IP camera drivers: a bound socket with its own thread that
 * checks each datagram and queues the valid ones for the capture thread. */
#ifndef RTPRECEIVER_H
#define RTPRECEIVER_H

#include <stdint.h>

#include "KTypes.h"

K_EXTERN_C_BEGIN

/* The fixed RTP header in host byte order; CsrcCount() x uint32 CSRC entries (also in
 * host order) and then the payload follow it in the same block. */
typedef struct RtpPacketHeader {
  uint8_t Flags;             /* version (2 bits), padding, extension, CSRC count (4 bits) */
  uint8_t MarkerPayloadType; /* marker bit, payload type (7 bits) */
  uint16_t SequenceNumber;
  uint32_t Timestamp;
  uint32_t Ssrc;
} RtpPacketHeader;

#define RTP_QUEUE_SLOTS 2048
/* RtpReceiverGetPacket waits at most this long before it reports an empty queue. */
#define RTP_GET_PACKET_WAIT_MS 1000

typedef struct RtpReceiver RtpReceiver;

/* Has the system pick a free even local port whose odd neighbour (for RTCP) is free too,
 * so the port cannot be guessed, and keeps both bound until a receiver on that port
 * takes the sockets over (or RtpReleasePort gives them back), so nobody else can take
 * them in between. 0 and the port, or -1. */
KResult RtpProbePort(int32_t* pPort);
/* Closes a probed port's socket unless a receiver has taken it. */
void RtpReleasePort(int32_t port);

/* Binds clientPort (taking over the probed sockets when there are) and starts the
 * receiving thread. Only datagrams from the host of url are accepted, and only from
 * peerPort (when it is 0, from any port of that host); the stream followed among them
 * is chosen by what it sends (one SSRC, numbers in sequence, pictures: see
 * RtpReceiverReportPicture). Another stream from the same place takes over only once
 * the followed one has stopped, or gave no picture in its trial. Packets are queued in sequence order: one that comes
 * early waits a little for those before it (at most 100 ms, 128 packets, 1 MB; when the
 * stream stalls right after it, until the stream goes on or is gone), one in order
 * while nothing waits goes on at once. Packets of the stream's SSRC and clock
 * numbered more than a step ahead of it or far from it wait aside: while the stream's
 * own numbering goes on they never take it over, and they take their places only as
 * that numbering passes them or once it has stopped; when the numbering it left goes on
 * again, its clock advanced by the time that passed, it is followed again at once. A
 * second packet of a number taken goes on once, right after the first, when it differs
 * from it, for the depacketiser to refuse the one that does not fit. Datagrams from
 * elsewhere, other streams' packets, duplicates and packets far outside the stream's
 * sequence and clock are dropped without counting towards the failure limit, which
 * judges the peer's own malformed packets only. */
KResult RtpReceiverCreate(const char* url, int32_t clientPort, int32_t payloadType,
                          RtpReceiver** ppReceiver);
KResult RtpReceiverCreateEx(const char* url, int32_t clientPort, int32_t payloadType,
                            int32_t peerPort, RtpReceiver** ppReceiver);
/* The next queued packet (caller frees it with free()) and its length; -1 "NULL
 * packet" when none came within RTP_GET_PACKET_WAIT_MS; -8 once the receiver has
 * ended; -11 for a NULL receiver. */
KResult RtpReceiverGetPacket(RtpReceiver* receiver, RtpPacketHeader** ppPacket);
/* Tells the receiver that the packets taken so far made a picture, so the stream they
 * came from is the camera's. A stream that gives no picture within a trial while
 * another stream from the same place goes on is left for that one, whether or not
 * the session named a sender port: a forger may send first from the camera's own. */
void RtpReceiverReportPicture(RtpReceiver* receiver);
/* Wakes and joins the receiving thread, frees the queue and the receiver. */
void RtpReceiverFree(RtpReceiver* receiver);

/* Counters for callers that watch the stream's health. */
typedef struct RtpReceiverStats {
  int64_t Queued;        /* valid packets queued */
  int64_t Refused;       /* the peer's datagrams refused (malformed or wrong type) */
  int64_t Strangers;     /* datagrams from another address or port, dropped */
  int64_t OutOfSequence; /* duplicates and packets outside the stream's window, dropped */
  int64_t ThreadCpuNs;   /* processor time of the receiving thread so far */
} RtpReceiverStats;
KResult RtpReceiverGetStats(RtpReceiver* receiver, RtpReceiverStats* pStats);

/* The payload of a packet of length bytes: after the CSRC list and any header
 * extension, without padding. 0 with an empty payload allowed; -1 when the header's
 * own counts do not fit in length. */
KResult RtpPacketGetPayload(const RtpPacketHeader* packet, int32_t length, const uint8_t** pPayload,
                            int32_t* pPayloadLength);

K_EXTERN_C_END

#endif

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

/* Finds a free even local port from 5324 up and keeps it bound until a receiver on that
 * port takes the socket over (or RtpReleasePort gives it back), so nobody else can take
 * it in between. 0 and the port, or -1. */
KResult RtpProbePort(int32_t* pPort);
/* Closes a probed port's socket unless a receiver has taken it. */
void RtpReleasePort(int32_t port);

/* Binds clientPort (taking over the probed socket when there is one) and starts the
 * receiving thread. Only datagrams from the host of url are accepted, and when
 * peerPort is not 0 only those from that port. */
KResult RtpReceiverCreate(const char* url, int32_t clientPort, int32_t payloadType,
                          RtpReceiver** ppReceiver);
KResult RtpReceiverCreateEx(const char* url, int32_t clientPort, int32_t payloadType,
                            int32_t peerPort, RtpReceiver** ppReceiver);
/* The oldest queued packet (caller frees it with free()) and its length; -1 "NULL
 * packet" when none came within RTP_GET_PACKET_WAIT_MS; -8 once the receiver has
 * ended; -11 for a NULL receiver. */
KResult RtpReceiverGetPacket(RtpReceiver* receiver, RtpPacketHeader** ppPacket);
/* Wakes and joins the receiving thread, frees the queue and the receiver. */
void RtpReceiverFree(RtpReceiver* receiver);

/* Counters for callers that watch the stream's health. */
typedef struct RtpReceiverStats {
  int64_t Queued;        /* valid packets queued */
  int64_t Refused;       /* datagrams refused (malformed, wrong type or wrong sender) */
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

/* Depacketisers and decoders of the IP camera drivers: H.264 (single NAL units, STAP-A,
 * FU-A) and JPEG (the headers rebuilt from the RTP/JPEG payload), decoded through
 * libavcodec into packed RGB images (kpfRgb, 72 dpi). Used by one thread at a time. */
#ifndef RTPDECODERS_H
#define RTPDECODERS_H

#include <stdint.h>

#include "KObject.h"
#include "KTypes.h"
#include "RtpReceiver.h"

K_EXTERN_C_BEGIN

/* The most one access unit or JPEG image may grow to under reassembly. */
#define RTP_MAX_FRAME_BYTES (8 * 1024 * 1024)

typedef struct H264Decoder H264Decoder;
typedef struct JpegRtpDecoder JpegRtpDecoder;

/* Once per load of the driver: quiets libavcodec's log and keeps FFmpeg's libraries
   loaded for the process's life (they would lose state at every unload). Later calls do
   nothing. */
void DecoderLibraryInitialize(void);

/* From the SDP fmtp value: packetization-mode (0 or 1), profile-level-id and
 * sprop-parameter-sets are required. */
KResult H264DecoderCreate(const char* fmtp, H264Decoder** ppDecoder);
void H264DecoderFree(H264Decoder* decoder);
/* Feeds one RTP packet. An access unit is decoded when its marker packet arrives (or a
 * packet of a later timestamp shows the marker was lost); *pGotPicture is set when a
 * picture was delivered into *phFrameImage (created or re-created to its size). Both
 * depacketisers order pictures by the packets' sequence numbers, not their clock: a
 * packet numbered before the picture last finished is dropped, and one whose payload
 * header does not fit the picture being assembled is refused and leaves its number to
 * another packet of that number. */
KResult H264DepacketizeAndDecode(H264Decoder* decoder, const RtpPacketHeader* packet, uint32_t length,
                                 HKObject* phFrameImage, int32_t* pGotPicture);

KResult JpegRtpDecoderCreate(JpegRtpDecoder** ppDecoder);
void JpegRtpDecoderFree(JpegRtpDecoder* decoder);
KResult JpegRtpDepacketizeAndDecode(JpegRtpDecoder* decoder, const RtpPacketHeader* packet,
                                    int32_t length, HKObject* phFrameImage, int32_t* pGotPicture);

/* RFC 4648 base64 with '=' padding, white space skipped. The byte count, or -1. */
KResult Base64Decode(const char* text, uint8_t* buffer, uint32_t bufferLength);

K_EXTERN_C_END

#endif

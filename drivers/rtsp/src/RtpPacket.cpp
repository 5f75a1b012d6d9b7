/*
 * Locates the payload inside the caller's packet without copying, setting the outputs only once
 * every length check has passed.
 */
#include <stddef.h>

#include "RtpReceiver.h"

KResult RtpPacketGetPayload(const RtpPacketHeader* packet, int32_t length, const uint8_t** pPayload,
                            int32_t* pPayloadLength) {
  if (!packet || length < (int32_t)sizeof(RtpPacketHeader)) return -1;
  const uint8_t* bytes = (const uint8_t*)packet;
  int32_t offset = (int32_t)sizeof(RtpPacketHeader) + 4 * (packet->Flags & 0x0F);
  if (offset > length) return -1;
  if (packet->Flags & 0x10) {  // header extension: 16-bit profile, 16-bit length in words
    if (offset + 4 > length) return -1;
    int32_t words = (bytes[offset + 2] << 8) | bytes[offset + 3];
    // The word count leaves out the extension's own 4-byte header: 3 words move offset by 16.
    offset += 4 + 4 * words;
    if (offset > length) return -1;
  }
  int32_t end = length;
  if (packet->Flags & 0x20) {  // padding: its count is the last byte
    int32_t padding = bytes[length - 1];
    // The count includes its own byte, so zero is invalid; padding that reaches back exactly to
    // offset leaves an empty payload, which is accepted.
    if (padding == 0 || end - padding < offset) return -1;
    end -= padding;
  }
  *pPayload = bytes + offset;
  *pPayloadLength = end - offset;
  return 0;
}

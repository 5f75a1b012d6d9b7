// Whether an H.264 parameter set that came in the stream (not in the session's SDP)
// is one a decoder can take: its fields within the ranges H.264 allows, a PPS naming
// an SPS the stream has, and nothing after its last field but the RBSP's trailing
// bits. A forger's junk in the form of a parameter set would otherwise replace the
// stream's own in the codec and spoil every picture after it.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Rtsp {

// The id of the SPS nal (header byte included), or -1 when it is not a valid one.
int H264SpsId(const uint8_t* nal, int length);
// Whether the PPS nal (header byte included) is valid and names an SPS whose id is
// set in knownSps (bit i: SPS i).
bool H264ValidPps(const uint8_t* nal, int length, uint32_t knownSps);

}  // namespace Rtsp
}  // namespace Kestrel

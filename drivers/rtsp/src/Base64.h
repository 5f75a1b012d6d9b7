// RFC 4648 base64 encoding (the decoder, which SDP parameter sets need, is declared
// with the decoders).
#pragma once

#include <string>

namespace Kestrel {
namespace Rtsp {

std::string Base64Encode(const std::string& bytes);

}  // namespace Rtsp
}  // namespace Kestrel

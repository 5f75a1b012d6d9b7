// RFC 4648 base64: decoding as SDP carries H.264 parameter sets, encoding for the
// Basic login of RTSP.
#include "Base64.h"

#include <ctype.h>

#include "KFlat.h"
#include "RtpDecoders.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns 0 to 63, or -1 for anything outside the alphabet; '=' gives -1 too, so the decoder has
// to handle padding before calling this.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Returns the number of bytes written, 0 for empty or all-blank text. Quanta are written as they
// complete, so a failure can leave earlier bytes in the buffer.
KResult Base64Decode(const char* text, uint8_t* buffer, uint32_t bufferLength) {
  using Kestrel::Flat::Fail;
  if (!text) return Kestrel::Flat::FailNull(L"text");
  uint32_t written = 0;
  int quantum[4];
  int filled = 0;   // characters of the current quantum
  int padding = 0;  // '=' seen; after padding only white space may follow
  for (const char* p = text; *p; ++p) {
    // The cast matters: isspace is undefined for negative char values other than EOF.
    if (isspace((unsigned char)*p)) continue;
    if (*p == '=') {
      if (filled + padding < 2) return Fail(K_E_FAILED, L"non base64 character");
      if (filled + padding >= 4) return Fail(K_E_FAILED, L"non base64 character");
      ++padding;
      continue;
    }
    int v = SextetOf(*p);
    if (v < 0 || padding) return Fail(K_E_FAILED, L"non base64 character");
    quantum[filled++] = v;
    if (filled < 4) continue;
    if (written + 3 > bufferLength) return Fail(K_E_FAILED, L"size mismatch");
    // "TWFu" gives 19, 22, 5, 46 and so the bytes 77, 97, 110; the casts drop bits already stored
    // in the byte before.
    buffer[written++] = (uint8_t)(quantum[0] << 2 | quantum[1] >> 4);
    buffer[written++] = (uint8_t)(quantum[1] << 4 | quantum[2] >> 2);
    buffer[written++] = (uint8_t)(quantum[2] << 6 | quantum[3]);
    filled = 0;
  }
  if (padding) {
    if (filled + padding != 4) return Fail(K_E_FAILED, L"Some leftovers");
    // Two characters carry one byte (low 4 bits unused), three carry two (low 2 bits).
    int unusedMask = filled == 2 ? 0x0F : 0x03;
    // "QQ==" passes and yields 65, while "QR==" fails because 17 & 0x0F is 1.
    if (quantum[filled - 1] & unusedMask) return Fail(K_E_FAILED, L"Wrong padding");
    uint32_t bytes = (uint32_t)filled - 1;
    if (written + bytes > bufferLength) return Fail(K_E_FAILED, L"size mismatch");
    buffer[written++] = (uint8_t)(quantum[0] << 2 | quantum[1] >> 4);
    if (bytes == 2) buffer[written++] = (uint8_t)(quantum[1] << 4 | quantum[2] >> 2);
  } else if (filled) {
    // Padding is mandatory: a bare "QQ" ends here.
    return Fail(K_E_FAILED, L"Some leftovers");
  }
  return (KResult)written;
}

std::string Kestrel::Rtsp::Base64Encode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? (uint8_t)bytes[i + j] : 0);
    // n bytes need n + 1 characters: the single byte 0x41 makes group 0x410000, sextets 16 and 16,
    // hence "QQ==".
    for (size_t j = 0; j < 4; ++j) out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return out;
}

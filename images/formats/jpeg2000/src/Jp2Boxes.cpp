/*
 * Walks, reads and patches the box structure of JP2 data in memory. NextBox checks each box's
 * length, and both the reading and the inserting walk step from box to box through it. Reading
 * fills HeaderBoxes from the jp2h box and turns capture fractions into dpi; inserting goes the
 * other way, from dpi to fractions to a res box appended inside jp2h. Numbers in the boxes are
 * big-endian.
 */
#include "Jp2Boxes.h"

#include <cmath>
#include <cstring>

namespace Kestrel {
namespace Jp2 {

namespace {

// Packs a box type the way U32 reads it from a file, so the two compare directly: "jp2h" gives
// 0x6A703268.
uint32_t Type(const char* t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

uint32_t U32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t U16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
void PutU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

struct Box {
  uint32_t type;
  size_t headerSize;
  size_t start;   // of the box
  size_t length;  // whole box
};

// Next box inside [pos, end); false when the data does not hold one.
bool NextBox(const uint8_t* data, size_t pos, size_t end, Box* box) {
  // Callers keep pos <= end, or this unsigned difference would wrap. At pos == end it is 0, which
  // ends a walk.
  if (end - pos < 8) return false;
  uint64_t length = U32(data + pos);
  box->type = U32(data + pos + 4);
  box->headerSize = 8;
  // A length of 1 means that the real length follows the type as 64 bits; 0 means that the box
  // runs to the end of the enclosing range.
  if (length == 1) {
    if (end - pos < 16) return false;
    length = (uint64_t(U32(data + pos + 8)) << 32) | U32(data + pos + 12);
    box->headerSize = 16;
  } else if (length == 0) {
    length = end - pos;
  }
  // A box no shorter than its header moves the walk on by at least 8 bytes, so loops over NextBox
  // end. One that reaches past end is refused.
  if (length < box->headerSize || length > end - pos) return false;
  box->start = pos;
  box->length = static_cast<size_t>(length);
  return true;
}

// Needs ten bytes, which the caller checks: vertical numerator and denominator, the horizontal
// pair, then the signed exponents, vertical first.
void ReadCapture(const uint8_t* p, HeaderBoxes* boxes) {
  ResolutionFraction v{U16(p), U16(p + 2), int8_t(p[8])};
  ResolutionFraction h{U16(p + 4), U16(p + 6), int8_t(p[9])};
  boxes->hasCaptureResolution = true;
  boxes->vertDpi = DpiFromFraction(v);
  boxes->horzDpi = DpiFromFraction(h);
}

void ReadHeaderContents(const uint8_t* data, size_t pos, size_t end, HeaderBoxes* boxes) {
  Box box;
  while (NextBox(data, pos, end, &box)) {
    const uint8_t* body = data + box.start + box.headerSize;
    size_t bodyLength = box.length - box.headerSize;
    // Method 1 in the first byte marks an enumerated space, stored from byte 3 on; the first
    // non-zero value found is kept.
    if (box.type == Type("colr") && bodyLength >= 7 && body[0] == 1 && !boxes->enumeratedColorSpace) {
      boxes->enumeratedColorSpace = U32(body + 3);
    } else if (box.type == Type("pclr")) {
      boxes->hasPalette = true;
    } else if (box.type == Type("cdef") && bodyLength >= 2) {
      boxes->hasChannelDefinitions = true;
      size_t n = U16(body);
      // A count of two bytes, then six bytes per entry: n = 3 needs a body of 20 bytes, and a
      // shorter one ends the loop early.
      for (size_t i = 0; i < n && 2 + 6 * (i + 1) <= bodyLength; i++) {
        const uint8_t* e = body + 2 + 6 * i;
        boxes->channels.push_back({U16(e), U16(e + 2), U16(e + 4)});
      }
      if (boxes->channels.size() != n) boxes->channels.clear();  // truncated: unusable
    } else if (box.type == Type("res ")) {
      Box inner;
      size_t p = box.start + box.headerSize;
      while (NextBox(data, p, box.start + box.length, &inner)) {
        if (inner.type == Type("resc") && inner.length - inner.headerSize >= 10)
          ReadCapture(data + inner.start + inner.headerSize, boxes);
        p = inner.start + inner.length;
      }
    }
    pos = box.start + box.length;
  }
}

}  // namespace

bool ReadHeaderBoxes(const uint8_t* data, size_t length, HeaderBoxes* boxes) {
  *boxes = HeaderBoxes();
  size_t pos = 0;
  Box box;
  while (pos < length && NextBox(data, pos, length, &box)) {
    if (box.type == Type("jp2h")) {
      ReadHeaderContents(data, box.start + box.headerSize, box.start + box.length, boxes);
      return true;
    }
    if (box.type == Type("jp2c")) return true;  // the codestream: no header before it
    pos = box.start + box.length;
  }
  // Without jp2h or jp2c the boxes must fill the data exactly; empty data passes too.
  return pos == length;
}

// Scales dpi / 2.54 into 0.1..1 and counts the powers of ten, starting from 2 for centimetres to
// metres. 500 dpi gives 196.85, then 0.19685 with exponent 5; the convergents 0/1, 1/5, 12/61 and
// 25/127 follow, and the last one is exact. Zero stays 0/1.
ResolutionFraction FractionFromDpi(double dpi) {
  double x = dpi / 2.54;
  int e = 2;
  while (x > 1) {
    x /= 10;
    e++;
  }
  while (x < 0.1 && x > 0) {
    x *= 10;
    e--;
  }
  // Continued-fraction convergents of x, stopping at an error of 1e-7 or at the
  // field limits.
  uint64_t pPrev = 1, qPrev = 0, p = uint64_t(std::floor(x)), q = 1;
  double rest = x - std::floor(x);
  uint64_t bestP = p, bestQ = q;
  while (std::fabs(double(p) / double(q) - x) > 1e-7 && rest > 1e-12) {
    double inv = 1.0 / rest;
    uint64_t a = uint64_t(std::floor(inv));
    rest = inv - std::floor(inv);
    uint64_t pNext = a * p + pPrev, qNext = a * q + qPrev;
    // Both parts must fit 16-bit fields, so the last convergent that did is kept.
    if (pNext > 65534 || qNext >= 65535) break;
    pPrev = p;
    qPrev = q;
    p = pNext;
    q = qNext;
    bestP = p;
    bestQ = q;
  }
  if (bestQ == 0) bestQ = 1;
  return ResolutionFraction{uint16_t(bestP), uint16_t(bestQ), int8_t(e)};
}

double DpiFromFraction(const ResolutionFraction& f) {
  if (f.denominator == 0) return 0;
  return double(f.numerator) * 0.0254 / double(f.denominator) * std::pow(10.0, f.exponent);
}

// Appends the 26-byte res box at the end of the first jp2h box that has a 32-bit length; a jp2h
// with a 64-bit length is passed over.
bool InsertCaptureResolution(std::vector<uint8_t>& file, double horzDpi, double vertDpi) {
  size_t pos = 0;
  Box box;
  while (NextBox(file.data(), pos, file.size(), &box)) {
    if (box.type == Type("jp2h") && box.headerSize == 8) {
      ResolutionFraction v = FractionFromDpi(vertDpi), h = FractionFromDpi(horzDpi);
      std::vector<uint8_t> res;
      PutU32(res, 8 + 18);
      PutU32(res, Type("res "));
      PutU32(res, 18);
      PutU32(res, Type("resc"));
      PutU16(res, v.numerator);
      PutU16(res, v.denominator);
      PutU16(res, h.numerator);
      PutU16(res, h.denominator);
      res.push_back(uint8_t(v.exponent));
      res.push_back(uint8_t(h.exponent));
      size_t end = box.start + box.length;
      file.insert(file.begin() + static_cast<ptrdiff_t>(end), res.begin(), res.end());
      // The insertion lies behind the box's own header, so box.start still holds and its length
      // field can be rewritten in place.
      uint32_t newLength = uint32_t(box.length + res.size());
      for (int i = 0; i < 4; i++) file[box.start + i] = uint8_t(newLength >> (24 - 8 * i));
      return true;
    }
    pos = box.start + box.length;
  }
  return false;
}

}  // namespace Jp2
}  // namespace Kestrel

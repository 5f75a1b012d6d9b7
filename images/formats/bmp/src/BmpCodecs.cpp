/*
 * Checks bit-field masks and expands run-length data into an image buffer. The decoder pulls bytes
 * through a small buffer refilled by the feed, splits them into runs, literals and escapes, and
 * hands single pixels to one writer. That writer owns the cursor: it drops padding positions,
 * flips bottom-up rows and steps to the next row, so the command loop only has to stop once the
 * row reaches the height. The target must be zero-filled beforehand, because skipped pixels are
 * never written and 4-bit pixels are merged with OR.
 */
#include "BmpCodecs.h"

namespace Kestrel {
namespace Bmp {

// Channels are filled one by one, so after a failure the array may be partly written and must not
// be used.
KResult BmpAnalyseMasks(const uint32_t masks[4], unsigned bitCount, BmpChannelMask channels[4]) {
  for (int i = 0; i < 4; i++) {
    uint32_t m = masks[i];
    BmpChannelMask c{m, 0, 0};
    // The guard is needed because __builtin_ctz is undefined for zero. Only alpha, index 3, may be
    // absent.
    if (m) {
      c.Shift = (unsigned)__builtin_ctz(m);
      uint32_t run = m >> c.Shift;
      // A run of ones plus one shares no bit with itself: 0x7C00 shifts to 0x1F, and 0x1F & 0x20
      // is 0, giving width 5. A mask of 5 leaves 5 & 6 = 4 and is refused. A full 32-bit mask
      // wraps to 0 and passes.
      if ((run & (run + 1)) != 0) return K_E_FORMAT;  // not one contiguous run
      c.Width = (unsigned)__builtin_popcount(m);
    } else if (i < 3) {
      return K_E_FORMAT;
    }
    if (bitCount == 16 && (m & 0xFFFF0000u)) return K_E_FORMAT;
    for (int j = 0; j < i; j++)
      if (masks[j] & m) return K_E_FORMAT;
    channels[i] = c;
  }
  return K_OK;
}

namespace {

class RleDecoder {
 public:
  RleDecoder(BmpRleKind kind, BmpByteFeed& feed, const BmpRleTarget& t) : kind_(kind), feed_(feed), t_(t) {}

  KResult Run() {
    bool afterLineEnd = true;
    // Commands come in byte pairs: a non-zero first byte is a repeat count, zero introduces an
    // escape or a literal.
    while (row_ < t_.Height) {
      int first, second;
      if (!NextByte(&first) || !NextByte(&second)) return status_;
      if (first > 0) {
        if (kind_ == BmpRleKind::Rle24) {
          // The run's value is three bytes B, G, R; the first of them is `second`.
          int r, g;
          if (!NextByte(&g) || !NextByte(&r)) return status_;
          uint32_t rgb = (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)second << 16);
          for (int i = 0; i < first && row_ < t_.Height; i++) Put(rgb);
        } else if (kind_ == BmpRleKind::Rle8) {
          for (int i = 0; i < first && row_ < t_.Height; i++) Put((uint32_t)second);
        } else {
          // The two nibbles alternate, high one first: 05 3A yields 3, A, 3, A, 3.
          for (int i = 0; i < first && row_ < t_.Height; i++)
            Put((uint32_t)((i & 1) ? (second & 15) : (second >> 4)));
        }
        afterLineEnd = false;
        continue;
      }
      switch (second) {
        case 0:
          // A run that fills the row has already moved the cursor to the next one, so the
          // end-of-line code that follows must not move it again. With four positions per row, 04
          // 07 00 00 advances one row, not two; a further 00 00 then skips an empty row.
          if (!(afterLineEnd == false && x_ == 0)) NextRow();
          afterLineEnd = true;
          break;
        case 1:
          return K_OK;
        case 2: {
          int dx, dy;
          if (!NextByte(&dx) || !NextByte(&dy)) return status_;
          x_ += (uint64_t)dx;
          if (x_ >= t_.PositionsPerRow) NextRow();
          // Summed in 64 bits and capped at the height, so a jump past the last row simply ends
          // the loop.
          uint64_t skipped = (uint64_t)row_ + (uint64_t)dy;
          row_ = skipped > t_.Height ? t_.Height : (uint32_t)skipped;
          afterLineEnd = true;
          break;
        }
        default: {
          int m = second;
          size_t literalBytes = 0;
          if (kind_ == BmpRleKind::Rle8) {
            for (int i = 0; i < m; i++) {
              int v;
              if (!NextByte(&v)) return status_;
              // Literals may run past the last row; their bytes are still consumed but no longer
              // written.
              if (row_ < t_.Height) Put((uint32_t)v);
            }
            literalBytes = (size_t)m;
          } else if (kind_ == BmpRleKind::Rle24) {
            for (int i = 0; i < m; i++) {
              int r, g, b;
              if (!NextByte(&b) || !NextByte(&g) || !NextByte(&r)) return status_;
              if (row_ < t_.Height) Put((uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16));
            }
            literalBytes = 3 * (size_t)m;
          } else {
            int v = 0;
            for (int i = 0; i < m; i++) {
              if ((i & 1) == 0 && !NextByte(&v)) return status_;
              if (row_ < t_.Height) Put((uint32_t)((i & 1) ? (v & 15) : (v >> 4)));
            }
            literalBytes = ((size_t)m + 1) / 2;
          }
          // Literals are padded to an even number of bytes: five 4-bit pixels take 3 bytes plus
          // one pad.
          if (literalBytes & 1) {
            int pad;
            if (!NextByte(&pad)) return status_;
          }
          afterLineEnd = false;
          break;
        }
      }
    }
    return K_OK;
  }

 private:
  // False at the end of the data or on a feed failure (status_ tells which).
  bool NextByte(int* pValue) {
    if (pos_ == count_) {
      if (status_ < 0) return false;
      KResult r = feed_.Fill(buffer_, sizeof buffer_, &count_);
      pos_ = 0;
      if (r < 0) {
        status_ = r;
        count_ = 0;
        return false;
      }
      if (count_ == 0) return false;
    }
    *pValue = buffer_[pos_++];
    return true;
  }

  void NextRow() {
    row_++;
    x_ = 0;
  }

  void Put(uint32_t value) {
    if (x_ < t_.Width) {
      // The unsigned subtraction and the address rely on row_ being below Height, which callers
      // test before each Put.
      uint32_t imageRow = t_.BottomUp ? t_.Height - 1 - row_ : row_;
      uint8_t* p = t_.Pixels + (size_t)imageRow * t_.Stride;
      switch (kind_) {
        case BmpRleKind::Rle8:
          p[x_] = (uint8_t)value;
          break;
        case BmpRleKind::Rle4:
          // Even positions take the high nibble, odd ones the low.
          p[x_ / 2] |= (uint8_t)((x_ & 1) ? value : value << 4);
          break;
        case BmpRleKind::Rle24:
          p[3 * x_] = (uint8_t)value;
          p[3 * x_ + 1] = (uint8_t)(value >> 8);
          p[3 * x_ + 2] = (uint8_t)(value >> 16);
          break;
      }
    }
    // Positions, not Width, end a row: an 8-bit image 5 wide has 8, and the last three are counted
    // but discarded.
    if (++x_ >= t_.PositionsPerRow) NextRow();
  }

  BmpRleKind kind_;
  BmpByteFeed& feed_;
  const BmpRleTarget& t_;
  uint8_t buffer_[128];
  size_t pos_ = 0, count_ = 0;
  KResult status_ = K_OK;
  uint32_t row_ = 0;
  uint64_t x_ = 0;
};

}  // namespace

KResult BmpDecodeRle(BmpRleKind kind, BmpByteFeed& feed, const BmpRleTarget& target) {
  if (target.Height == 0 || target.PositionsPerRow == 0) return K_OK;
  return RleDecoder(kind, feed, target).Run();
}

}  // namespace Bmp
}  // namespace Kestrel

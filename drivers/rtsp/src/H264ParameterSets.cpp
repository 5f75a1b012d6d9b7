#include "H264ParameterSets.h"

#include <stddef.h>

#include <algorithm>
#include <vector>

namespace Kestrel {
namespace Rtsp {

namespace {

// Parameter sets are short; a longer unit of their type is not one.
const int kMaxParameterSetBytes = 1024;

// The bits of a NAL unit's payload with its emulation prevention bytes taken out.
class RbspBits {
 public:
  RbspBits(const uint8_t* data, int length) {
    int zeros = 0;
    for (int i = 0; i < length; ++i) {
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      bytes_.push_back(data[i]);
    }
  }
  bool Bits(int n, uint32_t* value) {
    *value = 0;
    for (int i = 0; i < n; ++i) {
      if (bit_ >= bytes_.size() * 8) return false;
      *value = *value << 1 | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return true;
  }
  // An unsigned Exp-Golomb value of at most 31 bits.
  bool Ue(uint32_t* value) {
    int zeros = 0;
    uint32_t bit = 0;
    while (Bits(1, &bit) && bit == 0)
      if (++zeros > 31) return false;
    if (bit != 1) return false;
    uint32_t rest = 0;
    if (!Bits(zeros, &rest)) return false;
    *value = (uint32_t)((1ull << zeros) - 1 + rest);
    return true;
  }
  bool Se(int32_t* value) {
    uint32_t code = 0;
    if (!Ue(&code)) return false;
    *value = code % 2 ? (int32_t)((code + 1) / 2) : -(int32_t)(code / 2);
    return true;
  }
  // Whether what is left is the stop bit and zero bits only.
  bool AtTrailingBits() const {
    size_t end = bytes_.size() * 8;
    if (bit_ >= end || !((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1)) return false;
    for (size_t b = bit_ + 1; b < end; ++b)
      if ((bytes_[b / 8] >> (7 - b % 8)) & 1) return false;
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t bit_ = 0;
};

bool Within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool KnownProfile(uint32_t profile) {
  static const uint32_t kProfiles[] = {66, 77, 88, 100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  return std::find(std::begin(kProfiles), std::end(kProfiles), profile) != std::end(kProfiles);
}

bool KnownLevel(uint32_t level) {
  static const uint32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52, 60, 61, 62};
  return std::find(std::begin(kLevels), std::end(kLevels), level) != std::end(kLevels);
}

// The fields of a PPS after its ids, through to its end.
bool ValidPpsRest(RbspBits* bits) {
  uint32_t flags = 0, groups = 0, l0 = 0, l1 = 0, weighted = 0, bipred = 0;
  int32_t qp = 0, qs = 0, chroma = 0;
  if (!bits->Bits(2, &flags) || !bits->Ue(&groups) || groups > 7) return false;
  if (groups > 0) return true;  // slice group maps: not looked into
  if (!bits->Ue(&l0) || l0 > 31 || !bits->Ue(&l1) || l1 > 31) return false;
  if (!bits->Bits(1, &weighted) || !bits->Bits(2, &bipred) || bipred > 2) return false;
  if (!bits->Se(&qp) || !Within(qp, -26, 25) || !bits->Se(&qs) || !Within(qs, -26, 25)) return false;
  if (!bits->Se(&chroma) || !Within(chroma, -12, 12) || !bits->Bits(3, &flags)) return false;
  if (bits->AtTrailingBits()) return true;
  // The high profiles' fields.
  uint32_t transform = 0, scaling = 0;
  if (!bits->Bits(1, &transform) || !bits->Bits(1, &scaling)) return false;
  if (scaling) return true;  // scaling lists: not looked into
  int32_t second = 0;
  return bits->Se(&second) && Within(second, -12, 12) && bits->AtTrailingBits();
}

}  // namespace

int H264SpsId(const uint8_t* nal, int length) {
  if (length < 5 || length > kMaxParameterSetBytes) return -1;
  RbspBits bits(nal + 1, length - 1);
  uint32_t profile = 0, constraints = 0, level = 0, id = 0;
  if (!bits.Bits(8, &profile) || !bits.Bits(8, &constraints) || !bits.Bits(8, &level)) return -1;
  if (!KnownProfile(profile) || (constraints & 3) != 0 || !KnownLevel(level)) return -1;
  if (!bits.Ue(&id) || id > 31) return -1;
  return (int)id;
}

bool H264ValidPps(const uint8_t* nal, int length, uint32_t knownSps) {
  if (length < 2 || length > kMaxParameterSetBytes) return false;
  RbspBits bits(nal + 1, length - 1);
  uint32_t id = 0, sps = 0;
  if (!bits.Ue(&id) || id > 255 || !bits.Ue(&sps) || sps > 31 || !(knownSps >> sps & 1)) return false;
  return ValidPpsRest(&bits);
}

}  // namespace Rtsp
}  // namespace Kestrel

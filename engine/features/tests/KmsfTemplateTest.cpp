// The KMSF template: its blob byte for byte, the refusals that leave it unchanged,
// buffer reuse and the descriptor alignment, and a bounded mutation loop over blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "FuzzSupport.h"
#include "KmsfTemplate.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

using Bytes = std::vector<uint8_t>;

// A template of n keypoints with recognisable values: X = i + 0.5, Y = 100 + i,
// direction = -1 + i / 8, scale = 2 + i, descriptor bytes (i * 7 + j) & 255.
void Fill(FtrTemplateKMSF& t, uint32_t n) {
  // Allocate has to come first, because the loops below write through the array pointers that it
  // sets up. It also fixes the descriptor length that the index arithmetic relies on.
  t.Allocate(n, kKmsfDescriptorLength);
  for (uint32_t i = 0; i < n; ++i) {
    t.X[i] = i + 0.5f;
    t.Y[i] = 100.0f + i;
    t.direction[i] = -1.0f + i / 8.0f;
    t.scale[i] = 2.0f + i;
    // The cast keeps the low byte, so the pattern wraps in larger templates: for i = 36 and j =
    // 127 the sum 379 is stored as 123.
    for (uint32_t j = 0; j < kKmsfDescriptorLength; ++j)
      t.descriptors[i * kKmsfDescriptorLength + j] = static_cast<uint8_t>(i * 7 + j);
  }
}

// Asks for the size and then serializes into a buffer of just that size, so a disagreement between
// GetSize and Serialize shows up in each test that saves. The template must have been allocated or
// loaded before, as Serialize throws on one that never was.
Bytes Save(const FtrTemplateKMSF& t) {
  uint32_t size = 0;
  t.GetSize(&size);
  Bytes b(size);
  uint32_t written = 0;
  t.Serialize(b.data(), size, &written);
  EXPECT_EQ(written, size);
  return b;
}

uint32_t Le32(const Bytes& b, size_t at) {
  // The top byte is widened before its shift, since a uint8_t promotes to int and a value of 128
  // or more would be shifted into the sign bit. The caller must keep at + 3 inside the vector;
  // operator[] does not check it.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  // Lowest byte first: 308 is 0x134 and becomes 34 01 00 00. A wrong offset throws from at()
  // rather than writing past the blob.
  for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

float LeFloat(const Bytes& b, size_t at) {
  const uint32_t bits = Le32(b, at);
  float v;
  // Copying the bits gives the stored float exactly, without reading a uint32_t through a float
  // pointer.
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

TEST(KmsfTemplate, EmptyTemplateAnswersItsIdentityAndNothingElse) {
  FtrTemplateKMSF t;
  // The starting values differ from the expected answers, so a getter that returned without
  // writing its argument would fail the checks below.
  uint32_t typeId = 0, version = 0, count = 9, size = 9;
  int32_t usable = 9;
  // Starts as a non-null address, so that the null expected below must have been written by
  // GetBuffer.
  const uint8_t* buffer = reinterpret_cast<const uint8_t*>(&t);
  t.GetTypeId(&typeId);
  t.GetVersion(&version);
  t.GetCount(&count);
  t.GetSize(&size);
  t.IsUsable(&usable);
  t.GetBuffer(&buffer);
  EXPECT_EQ(typeId, 2u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(usable, 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(t.Coordinates().Count, 0u);
}

TEST(KmsfTemplate, EveryNullOutArgumentIsNamed) {
  FtrTemplateKMSF t;
  Fill(t, 2);
  float f;
  // One byte stands where 400 are announced. That works only while the null size pointer is
  // refused before the buffer is read or written, so these cases also fix the order of the checks.
  uint8_t byte;
  const struct {
    const wchar_t* name;
    std::function<void()> call;
  } cases[] = {
      {L"pTypeID", [&] { t.GetTypeId(nullptr); }},
      {L"pVersion", [&] { t.GetVersion(nullptr); }},
      {L"pBuffer", [&] { t.GetBuffer(nullptr); }},
      {L"pSize", [&] { t.GetSize(nullptr); }},
      {L"pValue", [&] { t.IsUsable(nullptr); }},
      {L"pCount", [&] { t.GetCount(nullptr); }},
      {L"pX", [&] { t.GetKeypoint(0, nullptr, &f, &f, &f); }},
      {L"pY", [&] { t.GetKeypoint(0, &f, nullptr, &f, &f); }},
      {L"pDirection", [&] { t.GetKeypoint(0, &f, &f, nullptr, &f); }},
      {L"pScale", [&] { t.GetKeypoint(0, &f, &f, &f, nullptr); }},
      {L"pBuffer", [&] { t.Serialize(nullptr, 400, nullptr); }},
      {L"pSize", [&] { t.Serialize(&byte, 400, nullptr); }},
      {L"pBuffer", [&] { t.Deserialize(nullptr, 400, nullptr); }},
      {L"pSize", [&] { t.Deserialize(&byte, 400, nullptr); }},
  };
  // The name serves three purposes: it labels the failure, must equal the reported parameter, and
  // begins the expected message, as in "pX is NULL".
  for (const auto& c : cases) {
    Thrown th = Catch(c.call);
    EXPECT_EQ(th.code, -11) << c.name;
    EXPECT_EQ(th.param, c.name);
    EXPECT_EQ(th.message, std::wstring(c.name) + L" is NULL");
  }
}

TEST(KmsfTemplate, EmptyBlobIsTwentyBytesAndLoadsBack) {
  FtrTemplateKMSF t;
  t.Allocate(0, kKmsfDescriptorLength);
  // Five little-endian words: type id 2, total size 20, version 1, count 0 and descriptor length
  // 128. The length is stored even with no keypoints.
  const Bytes expected = {0x02, 0, 0, 0, 0x14, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0};
  EXPECT_EQ(Save(t), expected);

  FtrTemplateKMSF loaded;
  uint32_t consumed = 0;
  loaded.Deserialize(expected.data(), 20, &consumed);
  EXPECT_EQ(consumed, 20u);
  int32_t usable = 1;
  loaded.IsUsable(&usable);
  EXPECT_EQ(usable, 0);
  EXPECT_EQ(Save(loaded), expected);
}

TEST(KmsfTemplate, TwoKeypointBlobLaysOutEveryFieldInPlace) {
  FtrTemplateKMSF t;
  Fill(t, 2);
  const Bytes b = Save(t);
  // The size is 20 header bytes, 2 * 4 floats of 4 bytes and 2 * 128 descriptor bytes: 20 + 32 +
  // 256. The arrays follow one another whole, so X starts at 20, Y at 28, direction at 36, scale
  // at 44 and the descriptors at 52.
  ASSERT_EQ(b.size(), 308u);
  EXPECT_EQ(Le32(b, 0), 2u);
  EXPECT_EQ(Le32(b, 4), 308u);
  EXPECT_EQ(Le32(b, 8), 1u);
  EXPECT_EQ(Le32(b, 12), 2u);
  EXPECT_EQ(Le32(b, 16), 128u);
  EXPECT_EQ(LeFloat(b, 20), 0.5f);   // X[0]
  EXPECT_EQ(LeFloat(b, 24), 1.5f);   // X[1]
  EXPECT_EQ(LeFloat(b, 28), 100.f);  // Y[0]
  EXPECT_EQ(LeFloat(b, 36), -1.f);   // direction[0]
  EXPECT_EQ(LeFloat(b, 40), -0.875f);
  EXPECT_EQ(LeFloat(b, 44), 2.f);  // scale[0]
  EXPECT_EQ(LeFloat(b, 48), 3.f);
  for (uint32_t j = 0; j < 128; ++j) {
    ASSERT_EQ(b[52 + j], static_cast<uint8_t>(j));
    ASSERT_EQ(b[180 + j], static_cast<uint8_t>(7 + j));  // the second descriptor
  }
  // The in-memory image is the blob on this little-endian machine.
  const uint8_t* memory = nullptr;
  t.GetBuffer(&memory);
  EXPECT_EQ(0, std::memcmp(memory, b.data(), b.size()));
}

TEST(KmsfTemplate, RoundTripKeepsEveryKeypointAndAnswersTypeTwo) {
  FtrTemplateKMSF t;
  Fill(t, 37);
  Bytes b = Save(t);
  PutLe32(b, 0, 6);  // a foreign type id with agreeing sizes still loads
  // The stored version is not compared either: the loaded template answers 1, not this 9.
  PutLe32(b, 8, 9);
  FtrTemplateKMSF loaded;
  uint32_t consumed = 0;
  loaded.Deserialize(b.data(), static_cast<uint32_t>(b.size()), &consumed);
  EXPECT_EQ(consumed, b.size());
  uint32_t typeId = 0, version = 0;
  loaded.GetTypeId(&typeId);
  loaded.GetVersion(&version);
  EXPECT_EQ(typeId, 2u);
  EXPECT_EQ(version, 1u);
  for (int32_t i = 0; i < 37; ++i) {
    float x, y, d, s;
    loaded.GetKeypoint(i, &x, &y, &d, &s);
    // Exact comparison is right for these floats, because loading copies them and computes
    // nothing.
    EXPECT_EQ(x, t.X[i]);
    EXPECT_EQ(y, t.Y[i]);
    EXPECT_EQ(d, t.direction[i]);
    EXPECT_EQ(s, t.scale[i]);
  }
  EXPECT_EQ(0, std::memcmp(loaded.descriptors, t.descriptors, 37 * 128));
  const KeypointCoordinates xy = loaded.Coordinates();
  EXPECT_EQ(xy.Count, 37u);
  // Coordinates hands out the template's own arrays, not copies, so the pointers themselves must
  // match.
  EXPECT_EQ(xy.X, loaded.X);
  EXPECT_EQ(xy.Y, loaded.Y);
}

TEST(KmsfTemplate, LargerBufferConsumesOnlyTheBlob) {
  FtrTemplateKMSF t;
  Fill(t, 2);
  Bytes b = Save(t);
  // The 92 bytes behind the blob are filler. The consumed count must therefore follow the blob's
  // size word and not the buffer size passed in.
  b.resize(400, 0xEE);
  FtrTemplateKMSF loaded;
  uint32_t consumed = 0;
  loaded.Deserialize(b.data(), 400, &consumed);
  EXPECT_EQ(consumed, 308u);
}

// Every refused blob: the code, and a template that still holds what it held.
TEST(KmsfTemplate, RefusedBlobsLeaveTheTemplateUnchanged) {
  FtrTemplateKMSF source;
  Fill(source, 2);
  const Bytes good = Save(source);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both helpers patch a copy of a valid blob in a single place, so a refusal can be put down to
  // that one field. The offsets used below hit X[1], Y[0], direction[1] and scale[0], so the
  // checks are not limited to first elements.
  auto withFloat = [&](size_t at, float v) {
    Bytes b = good;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLe32(b, at, bits);
    return b;
  };
  auto withWord = [&](size_t at, uint32_t v) {
    Bytes b = good;
    PutLe32(b, at, v);
    return b;
  };
  const struct {
    const char* what;
    Bytes blob;
    // Passed separately from the vector's length, so a buffer can be announced as too short while
    // the bytes behind it really exist. No case announces more than the 308 bytes present.
    uint32_t bufferSize;
    KResult code;
  } cases[] = {
      {"buffer below the header", good, 19, -10},
      {"one byte short", good, 307, -13},
      {"size below the arrays", withWord(4, 40), 308, -13},
      {"size beyond the descriptors", withWord(4, 309), 308, -13},
      {"count that overflows 32 bits", withWord(12, 0x80000000u), 308, -13},
      {"count times length that wraps", [&] {
         // 0x01000000 * 0x100 is 2^32, which is 0 in 32 bits: arithmetic of that width would see
         // no descriptor bytes at all.
         Bytes b = withWord(12, 0x01000000u);
         PutLe32(b, 16, 0x100u);
         return b;
       }(), 308, -13},
      {"descriptor length 64 with agreeing size", [&] {
         // The total of 180 agrees with two descriptors of 64 bytes, so the size checks have
         // nothing to object to and the length itself must be compared with 128.
         Bytes b = withWord(16, 64);
         PutLe32(b, 4, 20 + 32 + 128);
         return b;
       }(), 308, -13},
      {"descriptor length 0 without keypoints", [&] {
         // With no keypoints the 20-byte size is right for whatever length is stored, which leaves
         // the length of 0 as the reason for refusal.
         Bytes b = withWord(12, 0);
         PutLe32(b, 16, 0);
         PutLe32(b, 4, 20);
         return b;
       }(), 308, -13},
      {"infinite X", withFloat(24, inf), 308, -13},
      {"NaN Y", withFloat(28, nan), 308, -13},
      {"NaN direction", withFloat(40, nan), 308, -13},
      {"infinite scale", withFloat(44, -inf), 308, -13},
  };
  FtrTemplateKMSF t;
  // Three keypoints, against the two in most refused blobs, so even a load that changed just the
  // count before failing would be visible in the saved bytes.
  Fill(t, 3);
  const Bytes before = Save(t);
  for (const auto& c : cases) {
    // A value that no load here would produce, showing that a refusal leaves the out argument
    // alone.
    uint32_t consumed = 77;
    Thrown th = Catch([&] { t.Deserialize(c.blob.data(), c.bufferSize, &consumed); });
    EXPECT_EQ(th.code, c.code) << c.what;
    // Only a buffer too short for the header gets -10 with this message. One that holds the header
    // but not the whole blob, such as 307 of 308 bytes, gets -13.
    if (c.code == -10) {
      EXPECT_EQ(th.message, L"bufferSize is smaller than the blob");
      EXPECT_EQ(th.param, L"bufferSize");
    }
    EXPECT_EQ(consumed, 77u) << c.what;
    EXPECT_EQ(Save(t), before) << c.what;
  }
}

TEST(KmsfTemplate, SerializeRefusals) {
  FtrTemplateKMSF empty;
  uint8_t out[400];
  uint32_t written = 0;
  // A template that was never allocated has no blob to write. This differs from Allocate(0, ...),
  // which gives a valid blob of 20 bytes.
  EXPECT_EQ(Catch([&] { empty.Serialize(out, 400, &written); }).code, -13);

  FtrTemplateKMSF t;
  Fill(t, 2);
  Thrown small = Catch([&] { t.Serialize(out, 307, &written); });
  EXPECT_EQ(small.code, -10);
  EXPECT_EQ(small.message, L"bufferSize is smaller than the blob");
  EXPECT_EQ(written, 0u);
}

TEST(KmsfTemplate, UsableFromElevenKeypoints) {
  const struct {
    uint32_t count;
    int32_t usable;
  } cases[] = {{0, 0}, {10, 0}, {11, 1}, {3000, 1}};
  for (const auto& c : cases) {
    FtrTemplateKMSF t;
    // The arrays stay unfilled, so the answer expected here depends on the count: 10 is still too
    // few and 11 is enough.
    t.Allocate(c.count, kKmsfDescriptorLength);
    int32_t usable = -1;
    t.IsUsable(&usable);
    EXPECT_EQ(usable, c.usable) << c.count;
  }
}

TEST(KmsfTemplate, KeypointIndexOutsideTheCountIsOutOfRange) {
  FtrTemplateKMSF t;
  Fill(t, 4);
  float x, y, d, s;
  // Covers a negative index, the first one past the end and one far beyond it.
  for (int32_t index : {-1, 4, 1000}) {
    Thrown th = Catch([&] { t.GetKeypoint(index, &x, &y, &d, &s); });
    EXPECT_EQ(th.code, -12) << index;
    EXPECT_EQ(th.message, L"Argument is out of range");
  }
  t.GetKeypoint(3, &x, &y, &d, &s);
  EXPECT_EQ(x, 3.5f);
  EXPECT_EQ(s, 5.f);
}

TEST(KmsfTemplate, BufferIsReusedAndNeverShrinks) {
  FtrTemplateKMSF t;
  t.Allocate(3000, 128);
  // 20 + 3000 * (16 + 128) = 432020: each keypoint takes four floats and one descriptor. The five
  // keypoints below need 20 + 5 * 144 = 740 bytes, yet the capacity must stay.
  EXPECT_EQ(t.Capacity(), 432020u);
  const uint8_t* first = nullptr;
  t.GetBuffer(&first);
  t.Allocate(5, 128);
  EXPECT_EQ(t.Capacity(), 432020u);
  uint32_t size = 0;
  t.GetSize(&size);
  EXPECT_EQ(size, 740u);
  const uint8_t* second = nullptr;
  t.GetBuffer(&second);
  EXPECT_LT(second - first, 16);  // the same block, realigned
  EXPECT_EQ(FtrTemplateKMSF::GetSizeFor(3000, 128), 432020u);
}

TEST(KmsfTemplate, DescriptorsAreSixteenByteAlignedForEveryCount) {
  FtrTemplateKMSF grown, fresh;
  for (uint32_t n = 0; n <= 40; ++n) {
    grown.Allocate(n, 128);  // reuses and realigns one buffer
    // The descriptors start 20 + 16n bytes into the image, which is 4 past a multiple of 16 for
    // each n. The image itself must therefore begin 12 past such a multiple.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown.descriptors) % 16, 0u) << n;
    FtrTemplateKMSF each;
    each.Allocate(n, 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(each.descriptors) % 16, 0u) << n;
  }
  // The decrement happens in the condition, so the body sees 39 down to 0 and the unsigned counter
  // wraps only after the last round.
  for (uint32_t n = 40; n-- > 0;) {
    fresh.Allocate(n, 128);  // shrinking counts in one buffer
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh.descriptors) % 16, 0u) << n;
  }
}

TEST(KmsfTemplate, LayoutBeyondTheBufferIsRefused) {
  FtrTemplateKMSF t;
  t.Allocate(2, 128);
  // Three keypoints need 20 + 3 * 144 = 452 bytes, but the buffer was allocated for two, which is
  // 308. Layout must refuse instead of placing arrays past the end.
  Thrown th = Catch([&] { t.Layout(3, 128, true); });
  EXPECT_EQ(th.code, -7);
  EXPECT_EQ(th.message, L"Object too small");
}

TEST(KmsfTemplate, CopyFromCopiesTheWholeBlob) {
  FtrTemplateKMSF source, copy;
  Fill(source, 13);
  copy.CopyFrom(source);
  EXPECT_EQ(Save(copy), Save(source));
  // Equal bytes at different addresses: the copy has a buffer of its own.
  EXPECT_NE(copy.descriptors, source.descriptors);

  FtrTemplateKMSF empty;
  Thrown th = Catch([&] { copy.CopyFrom(empty); });
  EXPECT_EQ(th.code, -11);
  EXPECT_EQ(th.message, L"bin is NULL");
  EXPECT_EQ(Save(copy), Save(source));
}

TEST(KmsfTemplate, SizeForCountsBeyondThirtyTwoBitsOverflows) {
  // 2^28 keypoints of 144 bytes are far beyond 2^32, and the product's low 32 bits are all zero. A
  // 32-bit calculation would answer a plausible 20.
  EXPECT_EQ(Catch([] { FtrTemplateKMSF::GetSizeFor(0x10000000u, 128); }).code, -8);
}

// Mutated blobs either load whole or are refused; a loaded one saves back to itself.
TEST(KmsfTemplate, MutatedBlobsLoadConsistentlyOrAreRefused) {
  std::vector<FuzzSupport::Bytes> seeds;
  for (uint32_t n : {0u, 1u, 2u, 17u}) {
    FtrTemplateKMSF t;
    Fill(t, n);
    seeds.push_back(Save(t));
  }
  // One template takes all the blobs in turn, so loads also run over whatever earlier loads and
  // refusals left behind.
  FtrTemplateKMSF t;
  FuzzSupport::Run(seeds, 2.0, 20000, [&](const FuzzSupport::Bytes& b) {
    uint32_t consumed = 0;
    Thrown th = Catch([&] { t.Deserialize(b.data(), static_cast<uint32_t>(b.size()), &consumed); });
    if (th.any) {
      // An ASSERT returns from this lambda alone, so the loop in Run goes on to its next blob
      // unless it checks for failures itself.
      ASSERT_TRUE(th.code == -13 || th.code == -10) << th.code;
      return;
    }
    // Must precede the memcmp, which reads b up to consumed. An accepted blob has at least its 20
    // header bytes, so consumed - 12 cannot wrap.
    ASSERT_LE(consumed, b.size());
    const Bytes again = Save(t);
    ASSERT_EQ(again.size(), consumed);
    // Type id and version are rebuilt; the rest is the blob as it was.
    ASSERT_EQ(0, std::memcmp(again.data() + 12, b.data() + 12, consumed - 12));
    // The byte comparison would accept a NaN that was loaded and saved alike, so finiteness needs
    // its own check.
    for (uint32_t i = 0; i < t.Count(); ++i) ASSERT_TRUE(std::isfinite(t.scale[i]));
  });
}

// The texture template: its header, its blob in both directions, and the refusal of
// blobs that contradict themselves without touching the template.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "OBTextureTemplate.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

using Bytes = std::vector<uint8_t>;

// Asks the template for its size and serialises into a buffer of exactly that many bytes, so the
// result is the whole observable state. The tests compare two such blobs to prove that a template
// did or did not change. The check inside is EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
Bytes BlobOf(const FtrTemplateTexture& t) {
  uint32_t size = 0;
  t.GetSize(&size);
  Bytes out(size);
  uint32_t written = 0;
  t.Serialize(out.data(), size, &written);
  EXPECT_EQ(written, size);
  return out;
}

// Overwrites four bytes at byte offset at, lowest byte first, whatever the host's order. The
// buffer is not grown, so at + 4 must not exceed its size. Header word k sits at offset 4 * k.
void PutWord(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Values whose bit patterns a careless float path would change: signed zero, a
// denormal, a quiet NaN with payload, infinities and ordinary fractions.
void FillAwkwardValues(FtrTemplateTexture& t) {
  const uint32_t patterns[] = {0x80000000u, 0x00000001u, 0x7FC01234u, 0x7F800000u, 0xFF800000u, 0x3EAAAAABu};
  for (int i = 0; i < kTextureValueCount; ++i) {
    // The first six values keep the patterns exactly; later ones mix in the index so that a value
    // stored in the wrong place shows up. For i = 8 the pattern 0x7FC01234 is XORed with 0x800 and
    // becomes 0x7FC01A34, still a NaN.
    uint32_t bits = patterns[i % 6] ^ (i > 5 ? static_cast<uint32_t>(i) << 8 : 0u);
    // Copying the bytes avoids a float conversion or load, which could alter a NaN's bits before
    // the test begins.
    std::memcpy(&t.Values()[i], &bits, 4);
  }
}

}  // namespace

TEST(TextureTemplate, NewTemplateSerialisesToItsHeaderAndZeros) {
  FtrTemplateTexture t;
  const Bytes blob = BlobOf(t);
  // 24 header bytes plus 96 values of 4 bytes each.
  ASSERT_EQ(blob.size(), 408u);
  // Six little-endian words: type 6, total size 0x198 = 408, version 1, value count 0x60 = 96,
  // then 16 scales and 6 orientations, whose product is the count.
  const uint8_t header[24] = {0x06, 0, 0, 0, 0x98, 0x01, 0, 0, 0x01, 0, 0, 0,
                              0x60, 0, 0, 0, 0x10, 0,    0, 0, 0x06, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(blob.data(), header, sizeof header));
  for (size_t i = 24; i < blob.size(); ++i) ASSERT_EQ(blob[i], 0) << "byte " << i;

  uint32_t typeId = 0, typeID = 0, version = 0;
  int32_t usable = 0;
  t.GetTypeId(&typeId);
  t.GetTypeID(&typeID);
  t.GetVersion(&version);
  t.IsUsable(&usable);
  EXPECT_EQ(typeId, 6u);
  EXPECT_EQ(typeID, 6u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(usable, 1);
}

TEST(TextureTemplate, SerializeNeedsRoomForTheWholeBlob) {
  FtrTemplateTexture t;
  FillAwkwardValues(t);
  struct Case {
    uint32_t room;
    bool fits;
  } cases[] = {{0, false}, {24, false}, {407, false}, {408, true}, {500, true}};
  for (const Case& c : cases) {
    // The extra byte also keeps the vector non-empty when the room is 0, so data() is a real
    // pointer and the refusal concerns the size, not a NULL buffer.
    Bytes buffer(c.room + 1, 0xCD);  // one byte more than offered, to see stray writes
    uint32_t written = 77;
    Thrown e = Catch([&] { t.Serialize(buffer.data(), c.room, &written); });
    if (c.fits) {
      EXPECT_FALSE(e.any) << c.room;
      EXPECT_EQ(written, 408u);
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 408), BlobOf(t));
      // At room 408 this checks the single guard byte; at room 500 it checks the 93 bytes from 408
      // to 500.
      for (size_t i = 408; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCD);
    } else {
      EXPECT_EQ(e.code, -10) << c.room;
      EXPECT_EQ(e.message, L"bufferSize is smaller than the blob");
      EXPECT_EQ(e.param, L"bufferSize");
      EXPECT_EQ(written, 77u);
      EXPECT_EQ(buffer, Bytes(c.room + 1, 0xCD)) << "a refused Serialize wrote into the buffer";
    }
  }
}

TEST(TextureTemplate, NullArgumentsAreRefusedByName) {
  FtrTemplateTexture t;
  uint8_t buffer[408];
  uint32_t size = 0;
  struct Case {
    const wchar_t* name;
    std::function<void()> call;
  } cases[] = {
      {L"pTypeID", [&] { t.GetTypeId(nullptr); }},
      {L"pTypeID", [&] { t.GetTypeID(nullptr); }},
      {L"pVersion", [&] { t.GetVersion(nullptr); }},
      {L"pSize", [&] { t.GetSize(nullptr); }},
      {L"pBuffer", [&] { t.GetBuffer(nullptr); }},
      {L"pBuffer", [&] { t.Serialize(nullptr, 408, &size); }},
      {L"pSize", [&] { t.Serialize(buffer, 408, nullptr); }},
      {L"pBuffer", [&] { t.Deserialize(nullptr, 408, &size); }},
      {L"pSize", [&] { t.Deserialize(buffer, 408, nullptr); }},
      {L"textureTemplate", [&] { t.CopyFrom(nullptr); }},
  };
  for (const Case& c : cases) {
    Thrown e = Catch(c.call);
    EXPECT_EQ(e.code, -11) << std::wstring(c.name);
    EXPECT_EQ(e.message, std::wstring(c.name) + L" is NULL");
  }
  // All the calls share one template, so a single comparison with a new one covers every refusal
  // above.
  EXPECT_EQ(BlobOf(t), BlobOf(FtrTemplateTexture())) << "a refused call changed the template";
}

TEST(TextureTemplate, RoundTripAndCopyKeepEveryBit) {
  FtrTemplateTexture source;
  FillAwkwardValues(source);
  const Bytes blob = BlobOf(source);

  FtrTemplateTexture read;
  uint32_t consumed = 0;
  read.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &consumed);
  EXPECT_EQ(consumed, 408u);
  // The values are compared as bytes because a NaN is unequal to itself and -0 equals +0 as
  // floats.
  EXPECT_EQ(0, std::memcmp(read.Values(), source.Values(), 4 * kTextureValueCount));
  EXPECT_EQ(BlobOf(read), blob);

  FtrTemplateTexture copy;
  copy.CopyFrom(&source);
  EXPECT_EQ(BlobOf(copy), blob);

  // The memory image is the blob itself on this little-endian host.
  const uint8_t* image = nullptr;
  copy.GetBuffer(&image);
  EXPECT_EQ(Bytes(image, image + 408), blob);
}

TEST(TextureTemplate, DeserializeTakesOverTheHeaderWords) {
  FtrTemplateTexture source;
  Bytes blob = BlobOf(source);
  // Words 1 and 3, the total size and the value count, stay at 408 and 96, so the blob still
  // agrees with itself while the other four words change.
  PutWord(blob, 0, 2);    // another type id: taken as it stands
  PutWord(blob, 8, 9);    // another version
  PutWord(blob, 16, 4);   // scales and orientations are not tested against n
  PutWord(blob, 20, 24);
  FtrTemplateTexture t;
  uint32_t consumed = 0;
  t.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &consumed);
  uint32_t typeId = 0, version = 0;
  t.GetTypeId(&typeId);
  t.GetVersion(&version);
  EXPECT_EQ(typeId, 2u);
  EXPECT_EQ(version, 9u);
  EXPECT_EQ(BlobOf(t), blob);

  // A shorter descriptor is read, and the template then says it is not a full one.
  const Bytes full = BlobOf(source);
  Bytes empty(full.begin(), full.begin() + 24);
  PutWord(empty, 4, 24);
  PutWord(empty, 12, 0);
  Bytes room = empty;
  room.resize(408, 0);  // the stored total size asks for 408 bytes of room
  // Only the 24 bytes the blob claims for itself are consumed, not the 408 offered, and the
  // template's own size then shrinks to match.
  t.Deserialize(room.data(), static_cast<uint32_t>(room.size()), &consumed);
  EXPECT_EQ(consumed, 24u);
  uint32_t size = 0;
  // Starts at 1 so that the expected 0 has to come from the call.
  int32_t usable = 1;
  t.GetSize(&size);
  t.IsUsable(&usable);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(usable, 0);
  EXPECT_EQ(BlobOf(t), empty);
}

TEST(TextureTemplate, RefusedBlobsLeaveTheTemplateAsItWas) {
  FtrTemplateTexture valid;
  FillAwkwardValues(valid);
  const Bytes good = BlobOf(valid);
  // A blob agrees with itself when totalSize is 24 + 4 * valueCount, and the count may not exceed
  // 96. Code -15 marks too little room, -13 a contradiction or too many values. With count
  // 0xFFFFFFFF, 4 * count wraps to 0xFFFFFFFC in 32 bits and adding 24 gives 20, so the size word
  // 20 would pass a check done in 32-bit arithmetic alone.
  struct Case {
    const char* what;
    uint32_t valueCount;  // word 3
    uint32_t totalSize;   // word 1
    size_t bufferBytes;   // the exact room offered, so any read beyond it is caught
    KResult code;
  } cases[] = {
      {"one byte short", 96, 408, 407, -15},
      {"header only", 96, 408, 24, -15},
      {"size word 404", 96, 404, 408, -13},
      {"97 values in a blob of their size", 97, 412, 412, -13},
      {"97 values, size word 408", 97, 408, 408, -13},
      {"count 0xFFFFFFFF wrapping to the size word", 0xFFFFFFFFu, 20, 408, -13},
      {"count 0xFFFFFFFF", 0xFFFFFFFFu, 408, 408, -13},
      {"count 95 in a 408-byte blob", 95, 408, 408, -13},
  };
  for (const Case& c : cases) {
    Bytes blob = good;
    // The header must be present before its words are patched; the 412-byte case gets four zero
    // bytes for its 97th value.
    blob.resize(std::max<size_t>(c.bufferBytes, 24), 0);
    PutWord(blob, 4, c.totalSize);
    PutWord(blob, 12, c.valueCount);
    blob.resize(c.bufferBytes);
    Bytes exact(blob);  // a heap block of exactly the offered size

    FtrTemplateTexture t;
    t.CopyFrom(&valid);
    uint32_t consumed = 55;
    Thrown e = Catch([&] { t.Deserialize(exact.data(), static_cast<uint32_t>(exact.size()), &consumed); });
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(consumed, 55u) << c.what;
    // Still whole: readable, writable and destroyed once at the end of the scope.
    EXPECT_EQ(BlobOf(t), good) << c.what;
    uint32_t again = 0;
    // A good blob must still be accepted after the refusal, so no half-finished state may remain.
    t.Deserialize(good.data(), static_cast<uint32_t>(good.size()), &again);
    EXPECT_EQ(again, 408u) << c.what;
  }
}

TEST(TextureTemplate, MutatedBlobsAreReadWholeOrRefused) {
  FtrTemplateTexture valid;
  FillAwkwardValues(valid);
  const Bytes good = BlobOf(valid);
  // Ten values make a consistent blob of 24 + 40 = 64 bytes. The 0x41 filler added below only
  // brings the room to 408 and must never turn up in the template.
  Bytes shortDescriptor(good.begin(), good.begin() + 24 + 4 * 10);
  PutWord(shortDescriptor, 4, 24 + 4 * 10);
  PutWord(shortDescriptor, 12, 10);
  shortDescriptor.resize(408, 0x41);

  // One template lives through all the mutations, so each starts from whatever the last accepted
  // blob left, short descriptors included. That is why its state is captured afresh on each call.
  FtrTemplateTexture t;
  FuzzSupport::Run({good, shortDescriptor}, 1.5, 20000, [&](const Bytes& mutated) {
    const Bytes before = BlobOf(t);
    uint32_t consumed = 0;
    Thrown e = Catch([&] { t.Deserialize(mutated.data(), static_cast<uint32_t>(mutated.size()), &consumed); });
    if (e.any) {
      // A failed ASSERT returns from the lambda only, not from the test.
      ASSERT_TRUE(e.code == -13 || e.code == -15) << e.code;
      ASSERT_EQ(BlobOf(t), before);
    } else {
      ASSERT_LE(consumed, mutated.size());
      // An accepted blob must serialise back to exactly the prefix it consumed, so no header word
      // or value may be normalised on the way in.
      ASSERT_EQ(BlobOf(t), Bytes(mutated.begin(), mutated.begin() + consumed));
    }
  });
}

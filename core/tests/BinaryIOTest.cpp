/*
 * Exercises the binary reader and writer over memory, file, null and specially made streams. The
 * tests compare the bytes that reach the stream with the values handed in, in both byte orders,
 * and then cover short data, peeking, seeking, closing and refused arguments. Much of the code
 * depends on the ownership flag given at creation: with K_TRUE, freeing the reader or writer also
 * frees its stream, while with K_FALSE the test frees the stream itself, after the borrower.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KCore.h"
#include "LastError.h"
#include "StreamFiles.h"
#include "TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed creation is recorded by EXPECT_EQ and a null handle comes back, since ASSERT_EQ cannot
// be used in a function that returns a value.
HKStream Over(const Bytes& bytes) {
  HKStream h = nullptr;
  EXPECT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(bytes.data(), (uint32_t)bytes.size(), &h), 0);
  return h;
}

// Looks straight into the memory stream's fields, so the check depends neither on the reader under
// test nor on the stream's position, which stays where it was.
Bytes Content(HKStream h) {
  KMemoryStream* m = reinterpret_cast<KMemoryStream*>(h);
  const uint8_t* p = static_cast<const uint8_t*>(m->Buffer.Data);
  return Bytes(p, p + m->Length);
}

// Reads `bytes` as T in both orders and writes the values back in both orders.
template <class T>
void RoundTrip(KResult (*read)(HKBinaryReader, T*), KResult (*write)(HKBinaryWriter, T), const Bytes& bytes,
               T little, T big) {
  for (KByteOrder order : {kboLittleEndian, kboBigEndian}) {
    SCOPED_TRACE(order == kboBigEndian ? "big-endian" : "little-endian");
    T expected = order == kboBigEndian ? big : little;
    HKStream in = Over(bytes);
    HKBinaryReader reader = nullptr;
    ASSERT_EQ(KBinaryReaderCreate(in, K_TRUE, order, &reader), 0);
    T value{};
    ASSERT_EQ(read(reader, &value), 0);
    // Compared as raw memory, so that floating-point values must match in every bit.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof(T)), 0);
    int64_t position = 0;
    EXPECT_EQ(KBinaryReaderGetPosition(reader, &position), 0);
    EXPECT_EQ(position, (int64_t)sizeof(T));
    // Too short by one byte: -15, and the bytes that were there are consumed.
    const Bytes shortBytes(bytes.begin(), bytes.end() - 1);
    HKStream shortIn = Over(shortBytes);
    HKBinaryReader shortReader = nullptr;
    ASSERT_EQ(KBinaryReaderCreate(shortIn, K_TRUE, order, &shortReader), 0);
    // Asking for sizeof(T) bytes with one missing must fail as a whole; value still holds the
    // earlier result and is not checked again.
    EXPECT_FAILS(read(shortReader, &value), -15, L"Unexpected end of stream", L"");
    EXPECT_EQ(KBinaryReaderGetPosition(shortReader, &position), 0);
    EXPECT_EQ(position, (int64_t)sizeof(T) - 1);
    // Both readers own their streams, so in and shortIn go with them.
    KObjectFree(shortReader);
    KObjectFree(reader);

    HKStream out = nullptr;
    ASSERT_EQ(KMemoryStreamCreate(&out), 0);
    HKBinaryWriter writer = nullptr;
    ASSERT_EQ(KBinaryWriterCreate(out, K_FALSE, order, &writer), 0);
    ASSERT_EQ(write(writer, expected), 0);
    EXPECT_EQ(Content(out), bytes);
    // This writer only borrows out, which is why the stream is freed separately and after it.
    KObjectFree(writer);
    KObjectFree(out);
  }
}

// The byte lists are chosen so that the two orders give different values. {0xFF, 0xFE}, for
// example, is 0xFEFF or -257 in little-endian order and 0xFFFE or -2 in big-endian order, which
// also checks the sign.
TEST(BinaryIO, EveryTypeInBothByteOrders) {
  RoundTrip<uint32_t>(KBinaryReaderReadUInt32, KBinaryWriterWriteUInt32, {1, 2, 3, 4}, 0x04030201u, 0x01020304u);
  RoundTrip<int32_t>(KBinaryReaderReadInt32, KBinaryWriterWriteInt32, {0xFE, 0xFF, 0xFF, 0xFF}, -2, (int32_t)0xFEFFFFFF);
  RoundTrip<uint16_t>(KBinaryReaderReadUInt16, KBinaryWriterWriteUInt16, {0x12, 0x34}, 0x3412, 0x1234);
  RoundTrip<int16_t>(KBinaryReaderReadInt16, KBinaryWriterWriteInt16, {0xFF, 0xFE}, (int16_t)-257, (int16_t)-2);
  RoundTrip<uint64_t>(KBinaryReaderReadUInt64, KBinaryWriterWriteUInt64, {1, 2, 3, 4, 5, 6, 7, 8},
                      0x0807060504030201ull, 0x0102030405060708ull);
  RoundTrip<int64_t>(KBinaryReaderReadInt64, KBinaryWriterWriteInt64, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0x80,
                     INT64_MIN);
  RoundTrip<float>(KBinaryReaderReadSingle, KBinaryWriterWriteSingle, {0x00, 0x00, 0x80, 0x3F}, 1.0f,
                   4.6006e-41f);  // 0x00008000 read the other way round is a denormal
  // Reversed, these bytes form 0x000000000000F03F, which is 61503 times the smallest denormal.
  // Denormals lie so far apart at this size that six digits name the exact bit pattern.
  RoundTrip<double>(KBinaryReaderReadDouble, KBinaryWriterWriteDouble, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 1.0,
                    3.03865e-319);
}

TEST(BinaryIO, FloatBitsSurviveExactly) {
  // Bit patterns rather than rounded literals: the coder moves bits, never values.
  const uint64_t bits = 0x400921FB54442D18ull;  // pi
  double pi;
  std::memcpy(&pi, &bits, 8);
  HKStream out = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&out), 0);
  HKBinaryWriter writer = nullptr;
  ASSERT_EQ(KBinaryWriterCreate(out, K_TRUE, kboBigEndian, &writer), 0);
  ASSERT_EQ(KBinaryWriterWriteDouble(writer, pi), 0);
  EXPECT_EQ(Content(out), (Bytes{0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}));
  // Reader and writer share one stream and one position. The writer left it at 8, so without this
  // step the reader would start at the end.
  ASSERT_EQ(KBinaryWriterSetPosition(writer, 0), 0);
  HKBinaryReader reader = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(out, K_FALSE, kboBigEndian, &reader), 0);
  double back = 0;
  ASSERT_EQ(KBinaryReaderReadDouble(reader, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &bits, 8), 0);
  // The reader borrows the stream and must go first, while the stream still exists.
  KObjectFree(reader);
  KObjectFree(writer);  // releases the stream it owns
}

// Walks once through seven bytes, each picked for one conversion: 0x80 for the sign, 0x00 and 0x02
// for booleans, 0xFF for the clash with the end mark, then plain text.
TEST(BinaryIO, BytesBooleansAndShortData) {
  Bytes data = {0x80, 0x00, 0x02, 0xFF, 'a', 'b', 'c'};
  HKStream in = Over(data);
  HKBinaryReader r = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(in, K_TRUE, kboLittleEndian, &r), 0);
  int32_t peek = 0;
  ASSERT_EQ(KBinaryReaderPeekChar(r, &peek), 0);
  EXPECT_EQ(peek, -128);  // signed, and the position stays
  int64_t position = -1;
  ASSERT_EQ(KBinaryReaderGetPosition(r, &position), 0);
  EXPECT_EQ(position, 0);
  int8_t sb = 0;
  ASSERT_EQ(KBinaryReaderReadSByte(r, &sb), 0);
  EXPECT_EQ(sb, -128);
  KBool flag = K_TRUE;
  ASSERT_EQ(KBinaryReaderReadBoolean(r, &flag), 0);
  EXPECT_EQ(flag, K_FALSE);
  ASSERT_EQ(KBinaryReaderReadBoolean(r, &flag), 0);
  EXPECT_EQ(flag, K_TRUE);  // any nonzero byte
  ASSERT_EQ(KBinaryReaderPeekChar(r, &peek), 0);
  EXPECT_EQ(peek, -1);  // 0xFF peeks as -1
  uint8_t u = 0;
  ASSERT_EQ(KBinaryReaderReadUInt8(r, &u), 0);
  EXPECT_EQ(u, 0xFF);
  char three[3];
  ASSERT_EQ(KBinaryReaderReadBytes(r, three, 3), 0);
  EXPECT_EQ(std::string(three, 3), "abc");
  // The same -1 as for the byte 0xFF above, so a peek alone cannot tell that byte from the end of
  // the stream; a read can, because it fails with -15.
  ASSERT_EQ(KBinaryReaderPeekChar(r, &peek), 0);
  EXPECT_EQ(peek, -1);  // at the end
  EXPECT_FAILS(KBinaryReaderReadByte(r, &u), -15, L"Unexpected end of stream", L"");
  EXPECT_FAILS(KBinaryReaderReadBoolean(r, &flag), -15, L"Unexpected end of stream", L"");
  // Zero bytes can be read even at the end and without a buffer, while one byte fails.
  EXPECT_EQ(KBinaryReaderRead(r, nullptr, 0), 0);
  EXPECT_FAILS(KBinaryReaderRead(r, three, 1), -15, L"Unexpected end of stream", L"");
  KObjectFree(r);

  // Three bytes: an int32 fails, and the next read finds the end without error.
  Bytes abc = {1, 2, 3};
  in = Over(abc);
  ASSERT_EQ(KBinaryReaderCreate(in, K_TRUE, kboBigEndian, &r), 0);
  int32_t i32 = 0;
  EXPECT_FAILS(KBinaryReaderReadInt32(r, &i32), -15, L"Unexpected end of stream", L"");
  int32_t next = 0;
  // The failed read has used up the three bytes, so ReadNext is at the end. It reports that
  // through the value -1 and a result of 0, unlike ReadByte, which fails.
  EXPECT_EQ(KBinaryReaderReadNext(r, &next), 0);
  EXPECT_EQ(next, -1);
  // Two back from the end of three bytes is position 1, where the byte 2 stands.
  ASSERT_EQ(KBinaryReaderSeek(r, -2, ksoEnd), 0);
  EXPECT_EQ(KBinaryReaderReadNext(r, &next), 0);
  EXPECT_EQ(next, 2);
  ASSERT_EQ(KBinaryReaderSetPosition(r, 0), 0);
  ASSERT_EQ(KBinaryReaderPeekChar(r, &peek), 0);
  uint8_t b = 0;
  ASSERT_EQ(KBinaryReaderReadByte(r, &b), 0);
  EXPECT_EQ(peek, b);  // the peeked byte is the one read next
  KObjectFree(r);
}

// Peeking must leave the position unchanged, which a stream without seeking cannot promise. The
// reader then answers -1 with a successful result instead of consuming the byte.
TEST(BinaryIO, PeekOnAStreamThatCannotSeek) {
  Bytes one = {7};
  HKStream in = Over(one);
  // The flag is cleared in the instance itself, so a memory stream that could otherwise seek plays
  // the part of one that cannot.
  reinterpret_cast<KStream*>(in)->CanSeek = K_FALSE;
  HKBinaryReader r = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(in, K_TRUE, kboLittleEndian, &r), 0);
  int32_t peek = 0;
  ASSERT_EQ(KBinaryReaderPeekChar(r, &peek), 0);
  EXPECT_EQ(peek, -1);
  uint8_t b = 0;
  ASSERT_EQ(KBinaryReaderReadByte(r, &b), 0);  // nothing was consumed
  EXPECT_EQ(b, 7);
  KObjectFree(r);
}

TEST(BinaryIO, WritesOfBytesAndBooleans) {
  HKStream out = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&out), 0);
  HKBinaryWriter w = nullptr;
  ASSERT_EQ(KBinaryWriterCreate(out, K_FALSE, kboBigEndian, &w), 0);
  // Any nonzero boolean is stored as 1, so the 7 does not reach the stream.
  ASSERT_EQ(KBinaryWriterWriteBoolean(w, 7), 0);
  ASSERT_EQ(KBinaryWriterWriteBoolean(w, 0), 0);
  ASSERT_EQ(KBinaryWriterWriteSByte(w, -1), 0);
  ASSERT_EQ(KBinaryWriterWriteByte(w, 0x42), 0);
  ASSERT_EQ(KBinaryWriterWriteUInt8(w, 0x43), 0);
  ASSERT_EQ(KBinaryWriterWriteBytes(w, "xy", 2), 0);
  ASSERT_EQ(KBinaryWriterWrite(w, nullptr, 0), 0);
  // A null buffer is accepted for zero bytes only. The refused call writes nothing, as the content
  // check that follows shows.
  EXPECT_FAILS(KBinaryWriterWrite(w, nullptr, 1), -11, L"pBuffer is NULL", L"pBuffer");
  EXPECT_EQ(Content(out), (Bytes{1, 0, 0xFF, 0x42, 0x43, 'x', 'y'}));
  // Goes back into written data: the two bytes of 0xABCD replace those at positions 1 and 2, the
  // position ends at 3, and the length remains 7.
  ASSERT_EQ(KBinaryWriterSeek(w, 1, ksoBegin), 0);
  ASSERT_EQ(KBinaryWriterWriteUInt16(w, 0xABCD), 0);
  int64_t position = 0;
  ASSERT_EQ(KBinaryWriterGetPosition(w, &position), 0);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(KBinaryWriterFlush(w), 0);
  EXPECT_EQ(Content(out), (Bytes{1, 0xAB, 0xCD, 0x42, 0x43, 'x', 'y'}));
  ASSERT_EQ(KBinaryWriterClose(w), 0);  // closes the stream underneath
  EXPECT_FAILS(KBinaryWriterWriteByte(w, 1), -7, L"Can not perform the operation on a closed stream", L"");
  // After the close both objects still exist and are freed one by one, since the writer was
  // created without ownership.
  KObjectFree(w);
  KObjectFree(out);
}

// Writes a small header through one file stream and reads it back through another, so the bytes
// are also checked on disk between the two.
TEST(BinaryIO, BigEndianHeaderOverARealFile) {
  std::string path = KTest::TempDir() + "/header.bin";
  HKStream file = nullptr;
  ASSERT_EQ(KFileStreamCreateA(path.c_str(), kfmCreateNew, &file), 0);
  HKBinaryWriter w = nullptr;
  ASSERT_EQ(KBinaryWriterCreate(file, K_TRUE, kboBigEndian, &w), 0);
  ASSERT_EQ(KBinaryWriterWriteBytes(w, "MM", 2), 0);
  ASSERT_EQ(KBinaryWriterWriteUInt16(w, 42), 0);
  ASSERT_EQ(KBinaryWriterWriteUInt32(w, 8), 0);
  KObjectFree(w);  // frees and closes the file it owns
  // The explicit length of 8 is needed because the expected bytes contain zeros, at which a plain
  // literal would end.
  EXPECT_EQ(KTestFiles::Read(path), std::string("MM\0\x2A\0\0\0\x08", 8));

  ASSERT_EQ(KFileStreamOpenReadA(path.c_str(), &file), 0);
  HKBinaryReader r = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(file, K_TRUE, kboBigEndian, &r), 0);
  char mark[2];
  uint16_t magic = 0;
  uint32_t offset = 0;
  ASSERT_EQ(KBinaryReaderRead(r, mark, 2), 0);
  ASSERT_EQ(KBinaryReaderReadUInt16(r, &magic), 0);
  ASSERT_EQ(KBinaryReaderReadUInt32(r, &offset), 0);
  EXPECT_EQ(magic, 42);
  EXPECT_EQ(offset, 8u);
  uint64_t more = 0;
  // All eight bytes have been read by now, so nothing is left for another value.
  EXPECT_EQ(KBinaryReaderReadUInt64(r, &more), -15);
  ASSERT_EQ(KBinaryReaderClose(r), 0);
  KBool open = K_TRUE;
  // Close shuts the stream but frees neither object, so file can still be queried here. Freeing
  // the reader releases it, and the handle must not be used after that.
  EXPECT_EQ(KStreamIsOpen(file, &open), 0);
  EXPECT_FALSE(open);
  KObjectFree(r);
}

// Counts releases of the streams made with it.
int g_freed = 0;
// Kept at namespace scope because a stream holds a pointer to its type, which must outlive every
// stream made with it.
KStreamType g_countingType;
void CountingFree(HKObject h) {
  g_freed++;
  // Passes the release on, so the stream is really freed and not merely counted.
  KStreamFreeInstance(h);
}
HKStream CountingStream() {
  // Starts from the null stream's type and changes only the name and the release function.
  // Repeating the copy on each call writes the same contents again.
  g_countingType = *reinterpret_cast<const KStreamType*>(KNullStreamTypeOf());
  g_countingType.Type.Name = L"CountingStream";
  g_countingType.Type.Free = CountingFree;
  HKStream h = nullptr;
  EXPECT_EQ(KStreamCreateInstance(&g_countingType, K_TRUE, K_TRUE, K_TRUE, &h), 0);
  return h;
}

// Follows the release counter through owning, borrowing and losing a stream. The counter is
// global, so it is reset first.
TEST(BinaryIO, OwnershipOfTheStream) {
  g_freed = 0;
  HKStream s = CountingStream();
  HKBinaryReader owner = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(s, K_TRUE, kboLittleEndian, &owner), 0);
  EXPECT_EQ(s->Owner, owner);
  KObjectFree(s);  // owned: ignored
  EXPECT_EQ(g_freed, 0);

  // The value 1 is a marker that is never dereferenced: it shows that a refused creation sets the
  // output to NULL instead of leaving it alone.
  HKBinaryReader second = reinterpret_cast<HKBinaryReader>(1);
  EXPECT_FAILS(KBinaryReaderCreate(s, K_TRUE, kboLittleEndian, &second), -10,
               L"The specified other object already has an owner", L"");
  EXPECT_EQ(second, nullptr);
  HKBinaryWriter writer = reinterpret_cast<HKBinaryWriter>(1);
  EXPECT_FAILS(KBinaryWriterCreate(s, K_TRUE, kboLittleEndian, &writer), -10,
               L"The specified other object already has an owner", L"");
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(s->Owner, owner);
  // A borrower leaves the stream alone when it goes.
  ASSERT_EQ(KBinaryWriterCreate(s, K_FALSE, kboLittleEndian, &writer), 0);
  KObjectFree(writer);
  EXPECT_EQ(g_freed, 0);

  // Freeing the owner releases the stream as well, which brings the counter to 1; s is invalid
  // from here until it is assigned anew.
  KObjectFree(owner);
  EXPECT_EQ(g_freed, 1);

  // An owner that lost the stream to someone else does not release it.
  s = CountingStream();
  ASSERT_EQ(KBinaryReaderCreate(s, K_TRUE, kboLittleEndian, &owner), 0);
  // Any non-null address that differs from the reader will do as a foreign owner; it is stored and
  // never followed.
  HKObject other = reinterpret_cast<HKObject>(&writer);
  s->Owner = other;
  KObjectFree(owner);
  EXPECT_EQ(g_freed, 1);
  // An owned stream ignores KObjectFree, as seen above, so the made-up owner has to be removed
  // before the stream can be released.
  s->Owner = nullptr;
  KObjectFree(s);
  EXPECT_EQ(g_freed, 2);
}

// Covers the refusals of creation and of the handle checks. Most calls pass K_FALSE, so the two
// streams stay in the test's hands and serve for many attempts.
TEST(BinaryIO, CreationChecks) {
  std::string path = KTest::TempDir() + "/wo.bin";
  HKStream writeOnly = nullptr;
  ASSERT_EQ(KFileStreamCreateWithAccessA(path.c_str(), kfmCreate, kfaWrite, &writeOnly), 0);
  HKStream readOnly = Over(Bytes{1});
  HKBinaryReader r = reinterpret_cast<HKBinaryReader>(1);
  HKBinaryWriter w = reinterpret_cast<HKBinaryWriter>(1);
  EXPECT_FAILS(KBinaryReaderCreate(writeOnly, K_FALSE, kboLittleEndian, &r), -10,
               L"The specified stream is closed or does not support reading", L"");
  EXPECT_EQ(r, nullptr);
  EXPECT_FAILS(KBinaryWriterCreate(readOnly, K_FALSE, kboLittleEndian, &w), -10,
               L"The specified stream is closed or does not support writing", L"");
  EXPECT_EQ(w, nullptr);
  EXPECT_FAILS(KBinaryReaderCreate(readOnly, K_FALSE, 2, &r), -10, L"byteOrder is invalid", L"byteOrder");
  EXPECT_FAILS(KBinaryWriterCreate(writeOnly, K_FALSE, -1, &w), -10, L"byteOrder is invalid", L"byteOrder");
  EXPECT_FAILS(KBinaryReaderCreate(nullptr, K_FALSE, 0, &r), -11, L"hStream is NULL", L"hStream");
  EXPECT_FAILS(KBinaryReaderCreate(readOnly, K_FALSE, 0, nullptr), -11, L"pHReader is NULL", L"pHReader");
  EXPECT_FAILS(KBinaryWriterCreate(writeOnly, K_FALSE, 0, nullptr), -11, L"pHWriter is NULL", L"pHWriter");
  // A refused creation leaves the stream without owner.
  EXPECT_FAILS(KBinaryReaderCreate(readOnly, K_TRUE, 5, &r), -10, L"byteOrder is invalid", L"byteOrder");
  // The byte order is checked before ownership is taken; otherwise the stream would be left tied
  // to a reader that does not exist.
  EXPECT_EQ(readOnly->Owner, nullptr);

  ASSERT_EQ(KBinaryReaderCreate(readOnly, K_FALSE, kboBigEndian, &r), 0);
  HKBinaryReader overReader = nullptr;
  // A reader is an object too but not a stream, so passing one as hStream fails the type check.
  EXPECT_FAILS(KBinaryReaderCreate(r, K_FALSE, 0, &overReader), -10, L"hStream type is not the one that is expected",
               L"hStream");
  KByteOrder order = -1;
  EXPECT_EQ(KBinaryReaderGetByteOrder(r, &order), 0);
  EXPECT_EQ(order, kboBigEndian);
  HKStream got = nullptr;
  EXPECT_EQ(KBinaryReaderGetStream(r, &got), 0);
  EXPECT_EQ(got, readOnly);
  ASSERT_EQ(KBinaryWriterCreate(writeOnly, K_FALSE, kboLittleEndian, &w), 0);
  EXPECT_EQ(KBinaryWriterGetByteOrder(w, &order), 0);
  EXPECT_EQ(order, kboLittleEndian);
  EXPECT_EQ(KBinaryWriterGetStream(w, &got), 0);
  EXPECT_EQ(got, writeOnly);

  // Handle checks of each family, with the family's argument name.
  uint8_t b;
  EXPECT_FAILS(KBinaryReaderReadByte(nullptr, &b), -11, L"hReader is NULL", L"hReader");
  EXPECT_FAILS(KBinaryReaderReadByte(w, &b), -10, L"hReader type is not the one that is expected", L"hReader");
  EXPECT_FAILS(KBinaryReaderReadByte(r, nullptr), -11, L"pValue is NULL", L"pValue");
  // Both arguments are wrong here, and the error names hReader: the handle is checked before the
  // value pointer.
  EXPECT_FAILS(KBinaryReaderPeekChar(readOnly, nullptr), -10, L"hReader type is not the one that is expected",
               L"hReader");
  EXPECT_FAILS(KBinaryWriterWriteByte(nullptr, 1), -11, L"hWriter is NULL", L"hWriter");
  EXPECT_FAILS(KBinaryWriterWriteInt32(r, 1), -10, L"hWriter type is not the one that is expected", L"hWriter");
  EXPECT_FAILS(KBinaryWriterGetStream(w, nullptr), -11, L"pValue is NULL", L"pValue");

  // A closed stream refuses new readers and writers.
  ASSERT_EQ(KStreamClose(writeOnly), 0);
  HKBinaryWriter late = nullptr;
  EXPECT_FAILS(KBinaryWriterCreate(writeOnly, K_FALSE, 0, &late), -10,
               L"The specified stream is closed or does not support writing", L"");
  // Borrowers first, then the streams they refer to.
  KObjectFree(r);
  KObjectFree(w);
  KObjectFree(readOnly);
  KObjectFree(writeOnly);
}

// The null reader and writer are shared objects that own themselves.
TEST(BinaryIO, NullReaderAndWriter) {
  HKBinaryReader r = nullptr;
  HKBinaryWriter w = nullptr;
  ASSERT_EQ(KBinaryReaderGetNull(&r), 0);
  ASSERT_EQ(KBinaryWriterGetNull(&w), 0);
  EXPECT_EQ(r->Owner, r);
  EXPECT_EQ(w->Owner, w);
  EXPECT_EQ(r->Type, KBinaryReaderTypeOf());
  EXPECT_EQ(w->Type, KBinaryWriterTypeOf());
  // Being self-owned, both ignore the release, so r and w remain valid for the checks below.
  KObjectFree(r);
  KObjectFree(w);
  HKStream null = nullptr, got = nullptr;
  KStreamGetNull(&null);
  EXPECT_EQ(KBinaryReaderGetStream(r, &got), 0);
  EXPECT_EQ(got, null);
  KByteOrder order = -1;
  EXPECT_EQ(KBinaryWriterGetByteOrder(w, &order), 0);
  EXPECT_EQ(order, kboLittleEndian);
  int32_t v = 0;
  // The null stream has nothing to read, so any value hits the end at once, whereas writes
  // succeed.
  EXPECT_EQ(KBinaryReaderReadInt32(r, &v), -15);
  EXPECT_EQ(KBinaryWriterWriteInt32(w, 5), 0);
  EXPECT_FAILS(KBinaryReaderGetNull(nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KBinaryWriterGetNull(nullptr), -11, L"pValue is NULL", L"pValue");
}

}  // namespace

/*
 * Checks the writers and readers of JPEG marker segments byte by byte: JFIF, frame, scan, Huffman
 * table and comment, plus the skipping of a segment. Writers run through Write, which supplies the
 * block and returns what was written. Readers start behind the marker, at the two-byte length,
 * which counts itself but not the marker. On refusal a writer must leave the length at 0, and a
 * reader must leave the cursor where it was and its output pointers null.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "BufferIo.h"
#include "JpegMarkers.h"

namespace {

using namespace Kestrel::Codec;

using Bytes = std::vector<uint8_t>;

// Runs a writer into a block of the given capacity; returns the bytes it wrote.
template <class Writer>
Bytes Write(Writer&& writer, int32_t capacity = 256, int expected = 0) {
  Bytes block(capacity);
  int32_t length = 0;
  EXPECT_EQ(writer(block.data(), capacity, &length), expected);
  // Cuts the block to the reported length, so comparing with an empty vector shows that a refused
  // write did not advance it. Bytes put into the block without being counted would go unnoticed.
  block.resize(length);
  return block;
}

TEST(JpegMarkers, JfifHeaderBytes) {
  // A density of -1 in x sets the units and both densities to 0, even though y is 300. In the last
  // case 300 is stored as 0x012C and 72 as 0x0048.
  struct Case {
    int units, x, y;
    Bytes bytes;
  } cases[] = {
      {1, 8, 8, {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01, 0x00, 0x08, 0x00, 0x08, 0, 0}},
      {1, -1, 300, {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0}},
      {1, 300, 72, {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01, 0x01, 0x2C, 0x00, 0x48, 0, 0}},
  };
  for (const Case& c : cases) {
    JfifHeader* header = nullptr;
    ASSERT_EQ(JfifHeaderCreate(&header, c.units, c.x, c.y), 0);
    EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JfifHeaderWrite(header, b, cap, len); }),
              c.bytes);
    // Without room for all 18 bytes nothing is written.
    EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JfifHeaderWrite(header, b, cap, len); }, 17,
                    kBufferNoRoom),
              Bytes());
    // The capacity of 64 leaves ample room, so the refusal can come only from the thumbnail size.
    // It is set back to 0 below so that the damaged identifier is the sole cause of the next one.
    header->XThumbnail = 1;
    EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JfifHeaderWrite(header, b, cap, len); }, 64,
                    -3),
              Bytes());
    header->XThumbnail = 0;
    header->Identifier[3] = 'X';
    EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JfifHeaderWrite(header, b, cap, len); }, 64,
                    -2),
              Bytes());
    free(header);
  }
}

TEST(JpegMarkers, FrameAndScanHeaders) {
  // Height comes before width: 480 is 0x01E0 and 640 is 0x0280. The length is 8 + 3 per component,
  // 11 here.
  JpeglFrameHeader frame = {8, 480, 640, 1, {0}, {0x11}, {0}};
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JpeglFrameHeaderWrite(&frame, b, cap, len); }),
            (Bytes{0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x00, 0x11, 0x00}));
  JpeglScanHeader scan = {1, {0}, {0x00}, 4, 0, 0};
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JpeglScanHeaderWrite(&scan, b, cap, len); }),
            (Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00}));
  // The scan length is 6 + 2 per component, so three components give 12 where the single one above
  // gave 8.
  JpeglScanHeader three = {3, {0, 1, 2}, {0x00, 0x11, 0x22}, 7, 0, 0x02};
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return JpeglScanHeaderWrite(&three, b, cap, len); }),
            (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0, 0x00, 1, 0x11, 2, 0x22, 0x07, 0x00, 0x02}));
}

TEST(JpegMarkers, HuffmanTableWriteAndReadBack) {
  const uint8_t bits[16] = {0, 2, 1};
  const uint8_t values[] = {4, 0, 5};
  Bytes segment = Write([&](uint8_t* b, int32_t cap, int32_t* len) {
    return HuffmanTableWrite(kMarkerDht, 0, bits, values, b, cap, len);
  });
  // The length 0x16 is 22: 2 for itself, 1 for the table byte, 16 counts and 3 values. With the
  // marker that makes 24 bytes, so a capacity of 23 is one short.
  Bytes expected = {0xFF, 0xC4, 0x00, 0x16, 0x00};
  expected.insert(expected.end(), bits, bits + 16);
  expected.insert(expected.end(), {4, 0, 5});
  EXPECT_EQ(segment, expected);
  // No room: nothing is left half-written.
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) {
              return HuffmanTableWrite(kMarkerDht, 0, bits, values, b, cap, len);
            }, 23, kBufferNoRoom),
            Bytes());

  // Steps over the marker, since the reader begins with the segment length. The later call passes
  // 0 instead of 1 and continues in the same segment, with left carrying the bytes that remain.
  const uint8_t* cursor = segment.data() + 2;
  const uint8_t* end = segment.data() + segment.size();
  uint8_t tableId = 0xEE;
  uint8_t* readBits = nullptr;
  uint8_t* readValues = nullptr;
  int left = -1;
  ASSERT_EQ(HuffmanTableRead(&tableId, &readBits, &readValues, 16, &cursor, end, 1, &left), 0);
  EXPECT_EQ(tableId, 0);
  EXPECT_EQ(Bytes(readBits, readBits + 16), Bytes(bits, bits + 16));
  // The value array has maxValues + 1 = 17 entries, and those beyond the three stored values are
  // zero.
  EXPECT_EQ(Bytes(readValues, readValues + 17), (Bytes{4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(cursor, end);
  free(readBits);
  free(readValues);
  // Nothing left for a further table of the same segment.
  EXPECT_EQ(HuffmanTableRead(&tableId, &readBits, &readValues, 16, &cursor, end, 0, &left), -2);
}

TEST(JpegMarkers, HuffmanTableReadRefusesBadSegments) {
  // Takes the announced length separately from the value bytes, so the two can disagree. A
  // consistent length is 19 plus the number of codes: 2 for the length, 1 for the table byte and
  // 16 counts.
  auto segment = [](std::vector<uint8_t> counts, int valueBytes, uint16_t lh) {
    Bytes s = {(uint8_t)(lh >> 8), (uint8_t)lh, 0x01};
    counts.resize(16);
    s.insert(s.end(), counts.begin(), counts.end());
    s.insert(s.end(), valueBytes, 0);
    return s;
  };
  struct Case {
    Bytes data;
    int result;
  } cases[] = {
      {segment({0, 18}, 0, 19 + 18), -4},         // more codes than symbols: before any value is read
      {segment({0, 17}, 17, 19 + 17), 0},         // maxValues + 1 is still accepted
      {segment({2}, 2, 2), -2},                   // a segment too short for the table byte
      {segment({2}, 2, 19), -6},                  // values would run past the segment
      {segment({0, 3}, 2, 22), kBufferNoData},    // data ends inside the values
      {Bytes{0x00}, kBufferNoData},               // data ends inside the length
  };
  for (const Case& c : cases) {
    const uint8_t* cursor = c.data.data();
    const uint8_t* end = c.data.data() + c.data.size();
    uint8_t tableId = 0;
    // Both pointers start non-null, so the null checks below show that the reader cleared them;
    // otherwise the frees would be given the address 1.
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    uint8_t* values = reinterpret_cast<uint8_t*>(1);
    int left = 0;
    EXPECT_EQ(HuffmanTableRead(&tableId, &bits, &values, 16, &cursor, end, 1, &left), c.result);
    if (c.result < 0) {
      EXPECT_EQ(bits, nullptr);
      EXPECT_EQ(values, nullptr);
      EXPECT_EQ(cursor, c.data.data());
    }
    free(bits);
    free(values);
  }
}

TEST(JpegMarkers, CommentWriteAndRead) {
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) { return CommentWrite(kMarkerCom, "abc", 3, b, cap, len); }),
            (Bytes{0xFF, 0xFE, 0x00, 0x05, 0x61, 0x62, 0x63}));
  // With the two length bytes this makes 65536, one more than a 16-bit length can hold. The
  // capacity of 70000 rules out missing room as the cause.
  std::vector<char> huge(65534, 'x');
  EXPECT_EQ(Write([&](uint8_t* b, int32_t cap, int32_t* len) {
              return CommentWrite(kMarkerCom, huge.data(), 65534, b, cap, len);
            }, 70000, -3),
            Bytes());

  // A null text marks a case that must fail. The data holds no terminating zero, so the reader has
  // to add one; a length of 2 means an empty comment, and 1 could not even cover the length field.
  struct Case {
    Bytes data;
    int result;
    const char* text;
  } cases[] = {
      {{0x00, 0x05, 'a', 'b', 'c'}, 0, "abc"},
      {{0x00, 0x02}, 0, ""},
      {{0x00, 0x01}, -2, nullptr},
      {{0x00, 0x06, 'a', 'b', 'c'}, kBufferNoData, nullptr},
  };
  for (const Case& c : cases) {
    const uint8_t* cursor = c.data.data();
    char* text = nullptr;
    EXPECT_EQ(CommentRead(&text, &cursor, c.data.data() + c.data.size()), c.result);
    if (c.text) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
      EXPECT_EQ(cursor, c.data.data() + c.data.size());
    } else {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(cursor, c.data.data());
    }
    free(text);
  }
}

TEST(JpegMarkers, SegmentSkipAcceptsASegmentEndingAtTheEnd) {
  struct Case {
    Bytes data;
    int result;
    size_t consumed;
  } cases[] = {
      {{0x00, 0x04, 1, 2}, 0, 4},        // ends exactly at the end
      {{0x00, 0x04, 1, 2, 3}, 0, 4},     // one byte remains
      {{0x00, 0x05, 1, 2}, -2, 0},       // announces more than there is
      {{0x00, 0x02}, 0, 2},
      {{0x00, 0x01, 9, 9}, -2, 0},       // a length that cannot count itself
      {{0x00}, kBufferNoData, 0},
  };
  for (const Case& c : cases) {
    // The marker code is passed as an argument, so the data starts at the length and consumed
    // equals that length on success.
    const uint8_t* cursor = c.data.data();
    EXPECT_EQ(MarkerSegmentSkip(0xFFE1, &cursor, c.data.data() + c.data.size()), c.result);
    EXPECT_EQ((size_t)(cursor - c.data.data()), c.consumed);
  }
}

}  // namespace

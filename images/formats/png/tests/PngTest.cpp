/*
 * These tests drive the PNG reader and writer through the public load and save members and judge
 * the results against pixels that command-line peers read or write. Save and Load wrap the memory
 * members, while Describe and Inflate parse the raw bytes themselves, so a header or row check
 * does not rest on the reader under test. Other tests forge damaged or oversized files, with their
 * checksums where needed, and expect an error and no image. Images from the BMP and TIFF modules
 * supply inputs that the PNG writer has to convert or extend.
 */
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "KBmp.h"
#include "KPng.h"
#include "KTiff.h"
#include "MemoryPeak.h"
#include <zlib.h>

using namespace FormatTest;

namespace {

struct PngBytes {
  uint8_t Depth, ColorType, Interlace;
  bool HasPhys;
};
PngBytes Describe(const Bytes& file) {
  // A PNG starts with 8 signature bytes, then the IHDR chunk's length at 8 and type at 12, so
  // width is at 16, height at 20, depth at 24, colour type at 25 and interlace at 28. A file too
  // short to hold byte 28 gives zeros.
  PngBytes d{file.size() > 28 ? file[24] : (uint8_t)0, file.size() > 28 ? file[25] : (uint8_t)0,
             file.size() > 28 ? file[28] : (uint8_t)0, false};
  // The scan starts at 12, where the first chunk's type stands, and i + 4 <= size keeps memcmp
  // inside the file.
  for (size_t i = 12; i + 4 <= file.size(); i++)
    if (std::memcmp(&file[i], "pHYs", 4) == 0) d.HasPhys = true;
  return d;
}

// Copies the saved bytes and releases the library's buffer with KFree, so callers own only the
// returned vector. The check is an EXPECT because gtest's ASSERT macros need a function that
// returns void.
Bytes Save(HKImage image, int32_t level = 6) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(PngSaveImageToMemoryWithCompressionLevel(image, level, &buffer, &length), K_OK);
  Bytes out((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  return out;
}

KResult Load(const Bytes& file, HKImage* ph) { return PngLoadImageFromMemory(file.data(), (uint32_t)file.size(), ph); }

// The peer writes each PNG, and its own decoding of that same file is the expected result.
TEST(PngPeers, ReadsEveryColourTypeAndDepth) {
  KTEST_REQUIRE_DATA(color, "chicky_512.png");
  std::string rgba = Temp("png-rgba.png"), gray = Temp("png-gray.pgm"), rgb = Temp("png-rgb.ppm");
  // The ! makes convert ignore the aspect ratio. At 31 pixels wide, rows of 1, 2 and 4 bits end
  // inside a byte (31, 62 and 124 bits), so the unpacking of partial bytes is covered.
  ASSERT_TRUE(RunPeer("/usr/bin/convert '" + color + "' -resize 31x19! " + rgba));
  ASSERT_TRUE(RunPeer("/usr/bin/convert " + rgba + " -alpha off -colorspace gray " + gray));
  ASSERT_TRUE(RunPeer("/usr/bin/convert " + rgba + " -alpha off " + rgb));
  // colorType and bitDepth are what the peer's file must hold; map and depth are the layout in
  // which pixels are compared. A 2-bit gray file, made with maximum value 3, is therefore still
  // compared at depth 8.
  struct Case {
    const char* name;
    std::string command;  // writes the PNG to stdout
    const char* map;
    int depth;
    uint8_t colorType, bitDepth;
  } cases[] = {
      {"gray 1", "pamthreshold " + gray + " | pnmtopng", "gray", 8, 0, 1},
      {"gray 2", "pamdepth 3 " + gray + " | pnmtopng", "gray", 8, 0, 2},
      {"gray 4", "pamdepth 15 " + gray + " | pnmtopng", "gray", 8, 0, 4},
      {"gray 8", "pnmtopng " + gray, "gray", 8, 0, 8},
      {"gray 16", "/usr/bin/convert " + rgba + " -alpha off -colorspace gray -depth 16 -evaluate multiply 0.9 -define png:color-type=0 -define png:bit-depth=16 png:-", "gray", 16, 0, 16},
      {"gray alpha 8", "/usr/bin/convert " + rgba + " -colorspace gray -define png:color-type=4 -define png:bit-depth=8 png:-",
       "graya", 8, 4, 8},
      {"gray alpha 16",
       "/usr/bin/convert " + rgba +
           " -colorspace gray -depth 16 -evaluate multiply 0.9 -define png:color-type=4 -define png:bit-depth=16 png:-",
       "graya", 16, 4, 16},
      {"rgb 8", "pnmtopng " + rgb, "rgb", 8, 2, 8},
      {"rgb 16", "/usr/bin/convert " + rgb + " -depth 16 PNG48:-", "rgb", 16, 2, 16},
      {"rgba 8", "/usr/bin/convert " + rgba + " PNG32:-", "rgba", 8, 6, 8},
      {"rgba 16", "/usr/bin/convert " + rgba + " -depth 16 PNG64:-", "rgba", 16, 6, 16},
      {"palette 1", "pnmquant 2 " + rgb + " | pnmtopng", "rgb", 8, 3, 1},
      {"palette 2", "pnmquant 4 " + rgb + " | pnmtopng", "rgb", 8, 3, 2},
      {"palette 4", "pnmquant 16 " + rgb + " | pnmtopng", "rgb", 8, 3, 4},
      {"palette 8", "pnmquant 200 " + rgb + " | pnmtopng", "rgb", 8, 3, 8},
      {"interlaced rgb", "pnmtopng -interlace " + rgb, "rgb", 8, 2, 8},
      {"interlaced gray 16", "/usr/bin/convert " + rgba + " -alpha off -colorspace gray -depth 16 -evaluate multiply 0.9 -define png:color-type=0 -define png:bit-depth=16 -interlace PNG png:-", "gray", 16, 0, 16},
  };
  for (const Case& c : cases) {
    std::string out = Temp(std::string("png-peer-") + std::to_string(&c - cases) + ".png");
    ASSERT_TRUE(RunPeer(c.command + " > " + out)) << c.name;
    Bytes file = ReadFile(out);
    PngBytes d = Describe(file);
    // If the peer chose another colour type or depth, the case would not exercise the format it
    // names, so it fails here; continue lets the remaining cases run.
    if (d.ColorType != c.colorType || d.Depth != c.bitDepth) {
      ADD_FAILURE() << c.name << ": the peer wrote colour type " << (int)d.ColorType << " depth " << (int)d.Depth;
      continue;
    }
    ImageHolder image;
    ASSERT_EQ(Load(file, &image), K_OK) << c.name;
    std::string map = c.map;
    if (c.depth == 16) {
      // 16-bit samples arrive in host order, exactly the file's values.
      EXPECT_EQ(ImageRows(image), PeerPixels(out, map, 16)) << c.name;
    } else {
      // Low-depth and palette images are converted to the 8-bit format with the same channels as
      // the map, because their stored rows would not match the peer's expanded pixels.
      KPixelFormat f = map == "gray" ? kpfGrayscale : map == "graya" ? 0x00302101u : map == "rgb" ? kpfRgb : kpfRgba;
      EXPECT_EQ(PixelsAs(image, f), PeerPixels(out, map)) << c.name;
    }
  }
}

// Each format goes through three checks: the header bytes, the pixels the peer reads, and the
// pixels the library reads back.
TEST(PngWriter, FormatsAreWrittenAsThePeerReadsThem) {
  struct Case {
    const char* name;
    // Zero marks the float case, whose format is built with KPixelFormatMake inside the loop.
    KPixelFormat format;
    uint8_t colorType, bitDepth;
    const char* map;
    int depth;
    // The source and the reloaded image are both converted to this format, which has the channels
    // and depth of map, so one expected buffer serves the peer and the library.
    KPixelFormat compared;
  } cases[] = {
      {"gray 1", kpfMonochrome, 0, 1, "gray", 8, kpfGrayscale},
      {"gray 4", 0x00201001, 0, 4, "gray", 8, kpfGrayscale},
      {"gray 8", kpfGrayscale, 0, 8, "gray", 8, kpfGrayscale},
      {"gray 16", 0x00401001, 0, 16, "gray", 16, 0x00401001},
      {"gray alpha", 0x00302101, 4, 8, "graya", 8, 0x00302101},
      {"rgb", kpfRgb, 2, 8, "rgb", 8, kpfRgb},
      {"rgba", kpfRgba, 6, 8, "rgba", 8, kpfRgba},
      {"rgb 48", kpfRgb48, 2, 16, "rgb", 16, kpfRgb48},
      {"rgba 64", kpfRgba64, 6, 16, "rgba", 16, kpfRgba64},
      {"associated alpha as colour type 6", 0x00304203, 6, 8, "rgba", 8, kpfRgba},
      {"planar rgb as colour type 2", kpfPlanarRgb, 2, 8, "rgb", 8, kpfRgb},
      {"indexed 4 keeps its index size", kpfIndexed4, 3, 4, "rgb", 8, kpfRgb},
      {"indexed 8", kpfIndexed8, 3, 8, "rgb", 8, kpfRgb},
      {"indexed with 16-bit entries as direct colour", 0x02403003, 2, 8, "rgb", 8, kpfRgb},
      {"float gray as 16-bit gray", 0, 0, 16, "gray", 16, 0x00401001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KPixelFormat format = c.format;
    if (format == 0) format = KPixelFormatMake(kpcsGrayscale, kpakNone, 1, kpstFloat, 32, 0, K_FALSE);
    // A width of 23 leaves the last byte of a row partly used at 1 bit (23 bits) and at 4 bits (92
    // bits).
    ImageHolder image(PatternImage(format, 23, 11, 5));
    ASSERT_NE(image.h, nullptr);
    if (KPixelFormatGetSampleType(format) == kpstFloat) {
      float* p = (float*)image->Planes[0];
      // Replaces the pattern with a ramp from 0 to 252/253, since x + 23 * y ends at 22 + 230.
      // Stride counts bytes, so the row address is computed on a byte pointer before the cast to
      // float.
      for (uint32_t y = 0; y < 11; y++)
        for (uint32_t x = 0; x < 23; x++) ((float*)((uint8_t*)p + y * image->Stride))[x] = (x + 23 * y) / 253.0f;
    }
    Bytes before = ImageRows(image);
    std::string path = Temp(std::string("png-out-") + std::to_string(&c - cases) + ".png");
    ASSERT_EQ(PngSaveImageToFileWithCompressionLevelA(image, 6, path.c_str()), K_OK);
    EXPECT_EQ(ImageRows(image), before) << "the caller's image is not changed";
    Bytes file = ReadFile(path);
    PngBytes d = Describe(file);
    EXPECT_EQ(d.ColorType, c.colorType);
    EXPECT_EQ(d.Depth, c.bitDepth);
    Bytes expected = PixelsAs(image, c.compared);
    EXPECT_EQ(PeerPixels(path, c.map, c.depth), expected);
    ImageHolder back;
    ASSERT_EQ(PngLoadImageFromFileA(path.c_str(), &back), K_OK);
    EXPECT_EQ(PixelsAs(back, c.compared), expected);
  }
}

// The decompressed image data of a PNG: each row its filter byte and its bytes.
struct PngRows {
  uint32_t Width = 0, Height = 0, BitsPerPixel = 0;
  Bytes Data;
};
// Walks the chunks, takes the geometry from IHDR and joins the bodies of the IDAT chunks, which
// together form one zlib stream, before decompressing them.
PngRows Inflate(const Bytes& file) {
  // Channels by PNG colour type: gray 1, RGB 3, palette 1, gray with alpha 2, RGBA 4. Types 1 and
  // 5 do not exist and give 0.
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  PngRows rows;
  Bytes compressed;
  // Starts after the 8 signature bytes; the 12 bytes asked for are the length, type and CRC that
  // even an empty chunk has.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    const uint8_t* body = &file[at + 8];
    if (std::memcmp(&file[at + 4], "IHDR", 4) == 0) {
      rows.Width = uint32_t(body[0]) << 24 | body[1] << 16 | body[2] << 8 | body[3];
      rows.Height = uint32_t(body[4]) << 24 | body[5] << 16 | body[6] << 8 | body[7];
      rows.BitsPerPixel = body[8] * channels[body[9] % 7];
    }
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) compressed.insert(compressed.end(), body, body + length);
    at += 12 + length;
  }
  // A row takes one filter byte plus its bits rounded up to whole bytes: 157 pixels of 1 bit give
  // 1 + 20 = 21 bytes, and 151 rows give 3171. This holds only for files without interlacing,
  // where the rows are not split into passes.
  uLongf size = uLongf(rows.Height) * (1 + (uint64_t(rows.Width) * rows.BitsPerPixel + 7) / 8);
  rows.Data.resize(size);
  EXPECT_EQ(Z_OK, uncompress(rows.Data.data(), &size, compressed.data(), compressed.size()));
  return rows;
}

TEST(PngWriter, SavesOfOneImageGiveTheSameBytesWithoutHeapContents) {
  // A 1-bit min-is-white scan: PNG's black is 0, so the writer saves a converted copy.
  const Bytes tiff = MinIsWhiteDiscTiff(157, 151);
  ImageHolder image;
  ASSERT_EQ(K_OK, TiffLoadImageFromMemory(tiff.data(), (uint32_t)tiff.size(), &image));
  // A different fill value goes before each save, so bytes that the writer left unset would make
  // the outputs differ.
  ScribbleHeap(0xA5);
  const Bytes first = Save(image);
  ScribbleHeap(0x5A);
  const Bytes second = Save(image);
  const std::string path = Temp("png-repeat.png");
  ScribbleHeap(0xFF);
  ASSERT_EQ(K_OK, PngSaveImageToFileWithCompressionLevelA(image, 6, path.c_str()));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, ReadFile(path)) << "a file and memory get the same bytes";

  // Past each row's 157th pixel the file holds 3 bits that no pixel owns: all zero.
  const PngRows rows = Inflate(first);
  ASSERT_EQ(1u, rows.BitsPerPixel);
  // 157 bits need 20 bytes, or 160 bits, so the last byte has 3 spare low bits, which the mask
  // 0x07 picks out below.
  const size_t rowBytes = 1 + (157 + 7) / 8;
  ASSERT_EQ(rowBytes * 151, rows.Data.size());
  for (uint32_t y = 0; y < 151; y++) {
    ASSERT_EQ(0, rows.Data[y * rowBytes]) << "rows of 1-bit images are not filtered";
    EXPECT_EQ(0, rows.Data[y * rowBytes + rowBytes - 1] & 0x07) << "row " << y;
  }
  ImageHolder back;
  ASSERT_EQ(K_OK, Load(first, &back));
  EXPECT_EQ(PixelsAs(back, kpfGrayscale), PixelsAs(image, kpfGrayscale));
}

TEST(PngWriter, ResolutionsAndOptions) {
  struct Case {
    float dpiX, dpiY;
    bool phys;
    // pHYs stores whole pixels per metre, so the value read can differ from the one saved: 72 dpi
    // is 2834.6, stored as 2835, which is 72.009 dpi and expected as 72.01. The case with only one
    // resolution set expects no chunk at all.
    float readX;
  } cases[] = {{72.0f, 72.0f, true, 72.01f}, {300.0f, 300.0f, true, 300.0f}, {0.0f, 0.0f, false, 0.0f},
               {96.0f, 0.0f, false, 0.0f}};
  for (const Case& c : cases) {
    ImageHolder image;
    ASSERT_EQ(KImageCreate(kpfGrayscale, 4, 4, 0, c.dpiX, c.dpiY, &image), K_OK);
    Bytes file = Save(image);
    EXPECT_EQ(Describe(file).HasPhys, c.phys) << c.dpiX;
    ImageHolder back;
    ASSERT_EQ(Load(file, &back), K_OK);
    EXPECT_FLOAT_EQ(back->HorzResolution, c.readX) << c.dpiX;
  }

  // A smooth image, so that the compression level shows in the size.
  ImageHolder image;
  ASSERT_EQ(KImageCreate(kpfRgb, 40, 30, 0, 0.0f, 0.0f, &image), K_OK);
  // The inner loop runs over bytes, 40 pixels of 3 channels making 120.
  for (uint32_t y = 0; y < 30; y++)
    for (uint32_t x = 0; x < 120; x++) ((uint8_t*)image->Planes[0])[y * image->Stride + x] = (uint8_t)(x + y);
  // Level 0 stores the data without compression and level 9 compresses hardest, so equal sizes
  // would mean that the level is not passed on.
  Bytes stored = Save(image, 0), packed = Save(image, 9);
  EXPECT_GT(stored.size(), packed.size());
  ImageHolder back;
  ASSERT_EQ(Load(stored, &back), K_OK);
  EXPECT_EQ(ImageRows(back), ImageRows(image));
  void* buffer = nullptr;
  uint32_t length = 0;
  // 42 lies outside zlib's levels of 0 to 9. The save has to fail rather than clamp the value, and
  // the null buffer shows that nothing was handed to the caller.
  EXPECT_EQ(PngSaveImageToMemoryWithCompressionLevel(image, 42, &buffer, &length), K_E_FAILED);
  EXPECT_EQ(buffer, nullptr);

  PngOptions interlaced{K_TRUE, 6};
  ASSERT_EQ(PngSaveImageToMemoryEx(image, &interlaced, &buffer, &length), K_OK);
  Bytes file((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  // Interlace method 1 is Adam7, which stores the pixels in seven passes; the comparison below
  // shows that the reader puts them back in place.
  EXPECT_EQ(Describe(file).Interlace, 1);
  ImageHolder deinterlaced;
  ASSERT_EQ(Load(file, &deinterlaced), K_OK);
  EXPECT_EQ(ImageRows(deinterlaced), ImageRows(image));
}

TEST(PngReader, DamagedFilesGiveNoImage) {
  ImageHolder image(PatternImage(kpfRgba, 17, 9));
  Bytes file = Save(image);
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"ends early", Bytes(file.begin(), file.begin() + (long)file.size() / 2)},
      {"signature only", Bytes(file.begin(), file.begin() + 8)},
      {"not a PNG", Bytes(64, 7)},
      {"corrupt data", [&] { Bytes b = file; b[b.size() / 2] ^= 0x55; return b; }()},
  };
  for (const Case& c : cases) {
    ImageHolder none;
    EXPECT_EQ(Load(c.data, &none), K_E_FAILED) << c.name;
    EXPECT_EQ(none.h, nullptr) << c.name;
    // The thread's error record must carry the same code as the return value.
    HKError e = KErrorGetLast();
    EXPECT_EQ(KErrorGetCode(e), K_E_FAILED) << c.name;
  }

  // A stream that fails: -1 for reading and writing alike.
  HKStream closed = nullptr;
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(file.data(), (uint32_t)file.size(), &closed), K_OK);
  ASSERT_EQ(KStreamClose(closed), K_OK);
  ImageHolder fromClosed;
  EXPECT_EQ(PngLoadImageFromStream(closed, &fromClosed), K_E_FAILED);
  EXPECT_EQ(fromClosed.h, nullptr);
  // Closing ended the stream's use, but the handle still has to be released.
  KObjectFree(closed);
  HKStream readOnly = nullptr;
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(file.data(), (uint32_t)file.size(), &readOnly), K_OK);
  EXPECT_EQ(PngSaveImageToStreamWithCompressionLevel(image, 6, readOnly), K_E_FAILED);
  KObjectFree(readOnly);

  // Header-only reads give the size without decoding: damaged pixel data does not matter.
  PngInfo info{0, 0};
  // Index 3 is the "corrupt data" case above, so a case inserted before it would change what is
  // tested here.
  Bytes header = cases[3].data;
  EXPECT_EQ(PngLoadImageInfoFromMemory(header.data(), (uint32_t)header.size(), 0, &info), K_OK);
  EXPECT_EQ(info.Width, 17);
  EXPECT_EQ(info.Height, 9);
}

TEST(PngReader, RowsTheFileCannotHoldAreRefusedBeforeAllocating) {
  // A valid header announcing 100000 x 100000 RGBA pixels over a few bytes of data.
  ImageHolder image(PatternImage(kpfRgba, 1, 1));
  Bytes file = Save(image);
  uint32_t big = 100000;
  // Width is at offset 16 and height at 20, both big-endian: 100000 is written as 00 01 86 A0.
  for (int at : {16, 20})
    for (int b = 0; b < 4; b++) file[at + b] = (uint8_t)(big >> (8 * (3 - b)));
  // Fix the header's CRC so that the header itself is accepted.
  uint32_t crc = 0xFFFFFFFFu;
  // A chunk's CRC covers its type and data but not its length: bytes 12 to 28 are the 4 type bytes
  // and the 13 bytes of IHDR data. The result belongs at 29.
  for (int i = 12; i < 29; i++) {
    crc ^= file[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int b = 0; b < 4; b++) file[29 + b] = (uint8_t)(crc >> (8 * (3 - b)));
  ImageHolder none;
  // Decoded, this image would take 100000 x 100000 x 4 bytes, about 40 GB. The code differs from
  // the K_E_FAILED of damaged data, while the header-only read below still succeeds.
  EXPECT_EQ(Load(file, &none), K_E_FORMAT);
  PngInfo info{};
  EXPECT_EQ(PngLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), 0, &info), K_OK);
  EXPECT_EQ(info.Width, 100000);
}

// A chunk of the given type with its CRC; length declares the data size, which
// may be more than the bytes given.
Bytes Chunk(const char* type, uint32_t length, const Bytes& data) {
  Bytes c;
  for (int b = 3; b >= 0; b--) c.push_back((uint8_t)(length >> (8 * b)));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // zlib's crc32 continues from the value passed in, so the type and the data are summed as one
  // run. When length declares more than is given, only the given bytes count.
  uLong crc = crc32(0, (const Bytef*)type, 4);
  crc = crc32(crc, data.data(), (uInt)data.size());
  for (int b = 3; b >= 0; b--) c.push_back((uint8_t)(crc >> (8 * b)));
  return c;
}

// Chunks that declare about 2 GB in a file of a few dozen bytes: libpng would
// allocate the declared length before finding the data missing.
TEST(PngReader, ChunkLengthsDoNotDriveAllocations) {
  ImageHolder image(PatternImage(kpfRgba, 1, 1));
  const Bytes file = Save(image);
  // The 8 signature bytes plus the 25 of the IHDR chunk: length, type, 13 data bytes and CRC.
  const size_t afterHeader = 33;
  // Taken after the sample image is saved, so that the difference covers only what the loads below
  // add to the peak.
  const uint64_t before = KTest::PeakVirtualBytes();
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "vpAg"}) {
    Bytes forged(file.begin(), file.begin() + afterHeader);
    // 0x7FFFFFF0 is still within the 31 bits that PNG allows for a length, so the length field
    // alone gives no ground to reject the chunk.
    Bytes header = Chunk(type, 0x7FFFFFF0u, {'a', 'b', 'c'});
    forged.insert(forged.end(), header.begin(), header.end() - 4);  // no room for the CRC
    ImageHolder none;
    EXPECT_LT(Load(forged, &none), 0) << type;
    EXPECT_EQ(none.h, nullptr) << type;
  }
  // The bound is 256 MiB, so a single allocation of a declared length of about 2 GB would break
  // it.
  EXPECT_LT(KTest::PeakVirtualBytes() - before, uint64_t(256) << 20);

  // Ordinary text chunks still load beside the image.
  Bytes withText(file.begin(), file.begin() + afterHeader);
  // 11 counts the keyword's 7 letters, its terminating zero and the 3 letters of text.
  Bytes text = Chunk("tEXt", 11, {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i', '!'});
  withText.insert(withText.end(), text.begin(), text.end());
  withText.insert(withText.end(), file.begin() + afterHeader, file.end());
  ImageHolder loaded;
  EXPECT_EQ(Load(withText, &loaded), K_OK);
}

// An uncompressed BMP of `bits`-bit indices with `colours` palette entries, whose
// pixels use every index up to `highest`, most of them beyond the palette (as in the
// bad-index files of BMP test suites, which load).
Bytes BadIndexBmp(uint16_t bits, uint32_t colours, uint32_t highest, int32_t width, int32_t height) {
  // BMP rows are padded to 4 bytes: 13 pixels take 16 bytes at 8 bits, 8 bytes at 4 bits and 4
  // bytes at 1 bit.
  const uint32_t rowBytes = ((uint32_t)width * bits + 31) / 32 * 4;
  // The pixels follow a 14-byte file header, a 40-byte info header and 4 bytes per palette entry.
  // With 4 colours they start at 70.
  const uint32_t pixelsAt = 14 + 40 + 4 * colours, size = pixelsAt + rowBytes * (uint32_t)height;
  Bytes file(size, 0);
  auto le = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) file[at + i] = (uint8_t)(value >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  le(2, size, 4), le(10, pixelsAt, 4), le(14, 40, 4), le(18, (uint32_t)width, 4), le(22, (uint32_t)height, 4);
  le(26, 1, 2), le(28, bits, 2), le(34, rowBytes * (uint32_t)height, 4), le(46, colours, 4);
  // No entry is black, so the palette's own colours differ from the black expected for indices
  // beyond it. The first is 0x502030: blue 0x30, green 0x20, red 0x50.
  for (uint32_t c = 0; c < colours; c++) le(54 + 4 * c, 0x102030u * (c + 1) + 0x400000u, 3);  // blue, green, red
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      // The last pixel is forced to the highest index because the pattern may not reach it: in a
      // 13 x 5 image x + 3 * y stops at 24, far below 200.
      const bool last = x == width - 1 && y == height - 1;
      const uint32_t index = last ? highest : (uint32_t)(x + 3 * y) % (highest + 1), bit = (uint32_t)x * bits;
      // The leftmost pixel takes the high bits of a byte. At 4 bits, x = 0 shifts by 4 and x = 1
      // by 0.
      file[pixelsAt + rowBytes * (uint32_t)y + bit / 8] |= (uint8_t)(index << (8 - bits - bit % 8));
    }
  return file;
}

// A palette image whose indices lie beyond its palette is saved, not refused: the pixels
// keep their indices, and the palette written gets black entries up to the highest
// one, the colour the other formats' saves (which write converted colours) give such a
// pixel. The file is valid PNG that the peer reads as those colours.
TEST(PngWriter, IndicesBeyondThePaletteKeepThePicture) {
  const struct {
    uint16_t bits;
    uint32_t colours, highest;
  } cases[] = {{8, 4, 200}, {4, 3, 15}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const Bytes bmp = BadIndexBmp(c.bits, c.colours, c.highest, 13, 5);
    ImageHolder loaded;
    ASSERT_EQ(BmpLoadImageFromMemory(bmp.data(), (uint32_t)bmp.size(), &loaded), K_OK);
    // The loader has to keep the short palette; if it padded the palette itself, the writer's
    // extension would not be tested.
    ASSERT_EQ(loaded->PaletteLength, c.colours);
    const std::string path = Temp("bad-index-" + std::to_string(c.bits) + ".png");
    ASSERT_EQ(PngSaveImageToFileWithCompressionLevelA(loaded, 6, path.c_str()), K_OK);
    EXPECT_EQ(Describe(ReadFile(path)).ColorType, 3);
    const Bytes colours = PixelsAs(loaded, kpfRgb);
    EXPECT_EQ(PeerPixels(path, "rgb"), colours);

    ImageHolder back;
    ASSERT_EQ(PngLoadImageFromFileA(path.c_str(), &back), K_OK);
    EXPECT_EQ(back->PixelFormat, loaded->PixelFormat);
    EXPECT_EQ(ImageRows(back), ImageRows(loaded));
    EXPECT_EQ(PixelsAs(back, kpfRgb), colours);
    // An entry is needed for each index from 0 to the highest: 201 entries for the 8-bit case, of
    // which the first 4 are the original colours and the other 197 are black.
    ASSERT_EQ(back->PaletteLength, c.highest + 1);
    const uint8_t* written = (const uint8_t*)back->Palette;
    EXPECT_EQ(0, std::memcmp(written, loaded->Palette, 3 * (size_t)c.colours));
    EXPECT_EQ(Bytes(written + 3 * c.colours, written + 3 * (c.highest + 1)), Bytes(3 * (c.highest + 1 - c.colours), 0));
  }
}

}  // namespace

// Every reader refuses a header that announces 65535 x 65535 pixels over a few bytes
// of data, at once and without asking for the memory: a forged file must not cost
// gigabytes before its refusal. Each file is a small saved image with its size
// fields rewritten (TIFF's is built by hand).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FormatSaves.h"
#include "FormatTestSupport.h"
#include "KTiff.h"
#include "MemoryPeak.h"

using namespace FormatTest;

namespace {

using Save = KTest::SaveToMemory;
using Load = KResult (*)(const void*, uint32_t, HKImage*);

Bytes Saved(Save save) {
  ImageHolder image;
  image.h = PatternImage(kpfGrayscale, 16, 16);
  void* buffer = nullptr;
  uint32_t length = 0;
  if (!image.h || save(image, &buffer, &length) < 0) return {};
  Bytes file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return file;
}

size_t Find(const Bytes& file, const std::string& tag, size_t from = 0) {
  for (size_t i = from; i + tag.size() <= file.size(); i++)
    if (std::memcmp(&file[i], tag.data(), tag.size()) == 0) return i;
  return std::string::npos;
}

void PutBe(Bytes& file, size_t at, uint32_t v, int bytes) {
  for (int b = 0; b < bytes; b++) file[at + b] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - b)));
}
void PutLe(Bytes& file, size_t at, uint32_t v, int bytes) {
  for (int b = 0; b < bytes; b++) file[at + b] = static_cast<uint8_t>(v >> (8 * b));
}
// Each forging returns false when the saved file does not have the expected shape.
bool ForgeBmp(Bytes& f) {
  if (f.size() < 26) return false;
  PutLe(f, 18, 65535, 4);
  PutLe(f, 22, 65535, 4);
  return true;
}

// The CRC is made right again: the size itself must be the reason for the refusal.
bool ForgePng(Bytes& f) {
  const size_t ihdr = Find(f, "IHDR");
  if (ihdr == std::string::npos || ihdr + 17 + 4 > f.size()) return false;
  PutBe(f, ihdr + 4, 65535, 4);
  PutBe(f, ihdr + 8, 65535, 4);
  PutBe(f, ihdr + 17, static_cast<uint32_t>(crc32(0, &f[ihdr], 17)), 4);
  return true;
}

// The TIFF module reads only: the file is built by hand, one strip of 64 bytes.
Bytes ForgedTiff() {
  TiffBuilder b;
  const uint32_t strip = b.Data(Bytes(64, 7));
  b.Directory({b.Long(256, {65535}), b.Long(257, {65535}), b.Short(258, {8}), b.Short(262, {1}),
               b.Long(273, {strip}), b.Short(277, {1}), b.Long(278, {65535}), b.Long(279, {64})});
  return b.File();
}

// Baseline (SOF0) or lossless (SOF3), whichever the save wrote.
bool ForgeJpeg(Bytes& f) {
  size_t sof = Find(f, "\xFF\xC0");
  if (sof == std::string::npos) sof = Find(f, "\xFF\xC3");
  if (sof == std::string::npos || sof + 9 > f.size()) return false;
  PutBe(f, sof + 5, 65535, 2);  // height, then width
  PutBe(f, sof + 7, 65535, 2);
  return true;
}

// The file header box and the codestream's SIZ, image and tile sizes alike.
bool ForgeJpeg2000(Bytes& f) {
  const size_t ihdr = Find(f, "ihdr"), siz = Find(f, "\xFF\x51");
  if (ihdr == std::string::npos || siz == std::string::npos || siz + 30 > f.size()) return false;
  PutBe(f, ihdr + 4, 65535, 4);
  PutBe(f, ihdr + 8, 65535, 4);
  for (size_t field : {6, 10, 22, 26}) PutBe(f, siz + field, 65535, 4);
  return true;
}

bool ForgeWsq(Bytes& f) {
  const size_t sof = Find(f, "\xFF\xA2");
  if (sof == std::string::npos || sof + 10 > f.size()) return false;
  PutBe(f, sof + 6, 65535, 2);  // height, then width
  PutBe(f, sof + 8, 65535, 2);
  return true;
}

// Width and height are decimal text fields of the fixed header.
bool ForgeIHead(Bytes& f) {
  if (f.size() < 130) return false;
  for (size_t field : {114, 122}) {
    std::memset(&f[field], 0, 8);
    std::memcpy(&f[field], "65535", 5);
  }
  return true;
}

template <Save S, bool (*Forge)(Bytes&)>
Bytes SavedAndForged() {
  Bytes file = Saved(S);
  if (file.empty() || !Forge(file)) return {};
  return file;
}

struct Reader {
  const char* name;
  Bytes (*forged)();
  Load load;
};

const Reader kReaders[] = {
    {"BMP", SavedAndForged<KTest::SaveBmp, ForgeBmp>, BmpLoadImageFromMemory},
    {"PNG", SavedAndForged<KTest::SavePng, ForgePng>, PngLoadImageFromMemory},
    {"TIFF", ForgedTiff, TiffLoadImageFromMemory},
    {"JPEG lossless", SavedAndForged<KTest::SaveLosslessJpeg, ForgeJpeg>, JpegLoadImageFromMemory},
    {"JPEG baseline", SavedAndForged<KTest::SaveBaselineJpeg, ForgeJpeg>, JpegLoadImageFromMemory},
    {"JPEG 2000", SavedAndForged<KTest::SaveJpeg2000, ForgeJpeg2000>, Jpeg2000LoadImageFromMemory},
    {"WSQ", SavedAndForged<KTest::SaveWsq, ForgeWsq>, WsqLoadImageFromMemory},
    {"IHead", SavedAndForged<KTest::SaveIHead, ForgeIHead>, IHeadLoadImageFromMemory},
};

TEST(ForgedSize, EveryReaderRefuses65535By65535OverAFewBytesAtAFewMegabytes) {
  for (const Reader& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    const Bytes file = reader.forged();
    ASSERT_FALSE(file.empty());
    // The file stays a few hundred bytes to a few kilobytes: nothing can justify 4 GB.
    ASSERT_LT(file.size(), 8192u);
    const bool peakReset = KTest::ResetPeakResident();
    const uint64_t residentBefore = KTest::ResidentBytes();
    const uint64_t virtualBefore = KTest::PeakVirtualBytes();
    ImageHolder none;
    KErrorClear();
    const KResult r = reader.load(file.data(), static_cast<uint32_t>(file.size()), &none);
    EXPECT_LT(r, 0);
    EXPECT_EQ(r, KErrorGetCode(KErrorGetLast()));
    EXPECT_EQ(nullptr, none.h);
    if (peakReset) {
      EXPECT_LT(KTest::PeakResidentBytes() - residentBefore, uint64_t(4) << 20);
    }
    EXPECT_LT(KTest::PeakVirtualBytes() - virtualBefore, uint64_t(256) << 20);
  }
}

}  // namespace

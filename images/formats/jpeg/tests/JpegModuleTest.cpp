// The JPEG module through its public family and the registry's descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "JpeglTestImages.h"
#include "KError.h"
#include "KFileStream.h"
#include "KImageFile.h"
#include "KJpeg.h"
#include "KMemory.h"
#include "KMemoryStream.h"
#include "TestData.h"

namespace {

using namespace JpeglTest;

// The deleter lets a unique_ptr own a library object. unique_ptr skips the deleter for a null
// pointer, so a failed load that left no image needs no special care at the end of a test.
struct ImageFree {
  void operator()(HKObject h) const { KObjectFree(h); }
};
using ImagePtr = std::unique_ptr<KObjectHeader, ImageFree>;

// Copies a tightly packed Raw into a new library image and hands the handle to the caller, who
// usually wraps it in an ImagePtr. Channels must be 1 or 3: any value other than 1 creates an RGB
// image, while the row length still follows Channels. Resolution 0 stands for an image without
// one.
HKImage ImageOf(const Raw& raw, float horz = 0, float vert = 0) {
  HKImage h = nullptr;
  EXPECT_EQ(KImageCreate(raw.Channels == 1 ? kpfGrayscale : kpfRgb, raw.Width, raw.Height, 0, horz, vert, &h), 0);
  const KImage* image = (const KImage*)h;
  size_t row = (size_t)raw.Width * raw.Channels;
  // Rows go one by one because the image's Stride may be larger than its pixels need. A 33-pixel
  // RGB row is 99 bytes in the Raw, and the next row of the image starts at Stride, not at 99.
  for (int y = 0; y < raw.Height; ++y)
    memcpy((uint8_t*)image->Planes[0] + (size_t)y * image->Stride, raw.Pixels.data() + y * row, row);
  return h;
}

// The inverse of ImageOf: it drops the padding between rows, so the result compares directly with
// the Raw an image was made from. A format other than kpfRgb is read as one byte per pixel, so
// tests that care about the exact gray format must ask the image for it.
Raw RawOf(HKImage h) {
  const KImage* image = (const KImage*)h;
  Raw raw;
  raw.Width = (int)image->Width;
  raw.Height = (int)image->Height;
  raw.Channels = image->PixelFormat == kpfRgb ? 3 : 1;
  size_t row = (size_t)raw.Width * raw.Channels;
  for (int y = 0; y < raw.Height; ++y) {
    const uint8_t* p = (const uint8_t*)image->Planes[0] + (size_t)y * image->Stride;
    raw.Pixels.insert(raw.Pixels.end(), p, p + row);
  }
  return raw;
}

// Saves through the library, copies the result into a vector and returns the library's buffer with
// KFree, so callers have nothing to free. A failed save is recorded by EXPECT_EQ without stopping
// the test.
Bytes SaveToMemory(HKImage h, JpegOptions options) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(JpegSaveImageToMemoryEx(h, &options, &buffer, &length), 0);
  Bytes out((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  return out;
}

// Hands the loaded image to pImage whatever the result, which frees an image held there from an
// earlier load. As h starts null, a failing test can look at pImage to see whether the loader left
// an image behind. pInfo may stay null.
KResult Load(const Bytes& file, ImagePtr* pImage, JpegInfo* pInfo = nullptr) {
  HKImage h = nullptr;
  KResult r = JpegLoadImageFromMemoryEx(file.data(), (uint32_t)file.size(), 0, pInfo, &h);
  pImage->reset(h);
  return r;
}

// A plain search for the byte pair, not a walk over segments. It works for frame markers because
// JPEG follows a 0xFF inside coded data with a zero byte or a restart marker. Writing i + 1 <
// size() keeps an empty file from wrapping the unsigned bound.
bool HasMarker(const Bytes& file, uint8_t marker) {
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) return true;
  return false;
}

// Relabels the first lossless frame header (0xC3) and leaves the rest of the bytes alone, so the
// decoder meets a different coding process announced over valid data. The file is taken by value,
// so the caller's copy stays usable for other cases.
Bytes WithFrameMarker(Bytes file, uint8_t marker) {
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC3) {
      file[i + 1] = marker;
      break;
    }
  return file;
}

// The precision byte sits four bytes after the start of the frame marker: two bytes of marker, two
// of segment length, then the precision. The coded data keeps its original depth.
Bytes WithPrecision(Bytes file, uint8_t precision) {
  for (size_t i = 0; i + 4 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC3) {
      file[i + 4] = precision;
      break;
    }
  return file;
}

// The APP0 density fields: units, X, Y; units -1 without JFIF.
std::array<int, 3> Density(const Bytes& file) {
  // Offset 13 follows from the layout: 2 bytes SOI, 2 marker, 2 length, 5 for the JFIF identifier
  // with its zero, 2 version. The densities are big-endian, so 300 is stored as 1 and 44 and read
  // back as 1 * 256 + 44.
  if (file.size() < 18 || file[2] != 0xFF || file[3] != 0xE0) return {-1, 0, 0};
  return {file[13], (file[14] << 8) | file[15], (file[16] << 8) | file[17]};
}

// The sizes include odd widths and a single pixel, where row padding and missing neighbours
// matter, and 0 dpi checks that an absent resolution stays absent. Quality has no effect on the
// pixels here but must still be in range, as the writability test shows.
TEST(JpegModule, LosslessRoundTripKeepsPixelsAndResolution) {
  struct Case {
    Raw raw;
    float dpi;
  } cases[] = {{MakeImage(Kind::Natural, 64, 40, 1), 300}, {MakeImage(Kind::Natural, 33, 20, 3), 600},
               {MakeImage(Kind::Noise, 7, 5, 3), 0}, {MakeImage(Kind::Noise, 1, 1, 1), 72}};
  for (const Case& c : cases) {
    ImagePtr image(ImageOf(c.raw, c.dpi, c.dpi));
    Bytes file = SaveToMemory(image.get(), JpegOptions{K_TRUE, 75});
    EXPECT_TRUE(HasMarker(file, 0xC3));
    ImagePtr back;
    JpegInfo info = {0, 0};
    ASSERT_EQ(Load(file, &back, &info), 0);
    EXPECT_EQ(info.Width, c.raw.Width);
    EXPECT_EQ(info.Height, c.raw.Height);
    EXPECT_TRUE(RawOf(back.get()).Pixels == c.raw.Pixels) << c.raw.Width << "x" << c.raw.Height;
    // Starting at -1 makes a getter that writes nothing fail, even in the case that expects 0.
    float horz = -1, vert = -1;
    KImageGetHorzResolution(back.get(), &horz);
    KImageGetVertResolution(back.get(), &vert);
    EXPECT_EQ(horz, c.dpi);
    EXPECT_EQ(vert, c.dpi);
  }
}

// Files of precision 2 to 7 keep their sample values and give the image their
// range: a 2-bit white is 3 of 3, not near black. The file is an 8-bit one whose
// frame is relabelled: a uniform 8-bit value of 129 codes a first difference of +1
// from the first prediction, so at precision P every sample is 2^(P-1) + 1.
TEST(JpegModule, LosslessNarrowPrecisionsKeepTheirRange) {
  Raw raw = MakeImage(Kind::Uniform, 6, 4, 1);
  for (uint8_t& v : raw.Pixels) v = 129;
  for (int precision = 2; precision <= 8; ++precision) {
    ImagePtr image(ImageOf(raw, 0, 0));
    Bytes file = SaveToMemory(image.get(), JpegOptions{K_TRUE, 75});
    size_t sof = 0;
    while (!(file[sof] == 0xFF && file[sof + 1] == 0xC3)) ++sof;
    // Patching this one byte is enough because the Huffman codes describe differences, and those
    // do not depend on the precision. What changes is the first prediction, 2^(P-1), and the range
    // of the samples.
    file[sof + 4] = (uint8_t)precision;
    ImagePtr back;
    JpegInfo info = {0, 0};
    ASSERT_EQ(Load(file, &back, &info), 0) << precision;
    // At precision 3 the samples are 4 + 1 = 5 and the top is 7. Precision 8 leaves the file as it
    // was saved, giving 129 and 255, and so serves as the control.
    const uint8_t sample = (uint8_t)((1u << (precision - 1)) + 1);
    uint8_t top = 0;
    ASSERT_EQ(KGrayscaleImageGetMaxValue(back.get(), &top), 0);
    EXPECT_EQ(top, (1u << precision) - 1) << precision;
    for (uint8_t v : RawOf(back.get()).Pixels) ASSERT_EQ(v, sample) << precision;
  }
}

// The encoder gets formats it has to convert first, and the comparison is against the original
// 8-bit pixels. The conversion to the other format and back must therefore be exact, not merely
// close.
TEST(JpegModule, LosslessConvertsOtherFormatsToEightBitGrayOrRgb) {
  Raw rgb = MakeImage(Kind::Natural, 20, 10, 3);
  ImagePtr source(ImageOf(rgb));
  HKImage rgba = nullptr, gray16 = nullptr;
  ASSERT_EQ(KImageCreateFromImage(kpfRgba, 0, source.get(), &rgba), 0);
  ImagePtr holdRgba(rgba);
  Bytes file = SaveToMemory(rgba, JpegOptions{K_TRUE, 75});
  ImagePtr back;
  ASSERT_EQ(Load(file, &back), 0);
  EXPECT_TRUE(RawOf(back.get()).Pixels == rgb.Pixels);  // alpha dropped, three components

  Raw grayRaw = MakeImage(Kind::Natural, 20, 10, 1);
  ImagePtr gray(ImageOf(grayRaw));
  ASSERT_EQ(KImageCreateFromImage((KPixelFormat)0x00401001u, 0, gray.get(), &gray16), 0);
  ImagePtr holdGray16(gray16);
  file = SaveToMemory(gray16, JpegOptions{K_TRUE, 75});
  // Loading into back again frees the RGB image from the first half.
  ASSERT_EQ(Load(file, &back), 0);
  // The format is checked by itself because RawOf reports one channel for every format but RGB,
  // and the pixel comparison alone could not tell them apart.
  KPixelFormat format = 0;
  KImageGetPixelFormat(back.get(), &format);
  EXPECT_EQ(format, kpfGrayscale);
  EXPECT_TRUE(RawOf(back.get()).Pixels == grayRaw.Pixels);
}

TEST(JpegModule, BaselineDensityFollowsTheImagesResolution) {
  Raw raw = MakeImage(Kind::Natural, 32, 32, 3);
  // A density is written only when both directions have one: 300 by 0 gives the same unitless 1:1
  // as no resolution at all. Fractions are cut off, not rounded, so 299.9 becomes 299 and 150.5
  // becomes 150.
  struct Case {
    float horz, vert;
    std::array<int, 3> density;
  } cases[] = {{300, 300, {1, 300, 300}}, {0, 0, {0, 1, 1}}, {300, 0, {0, 1, 1}}, {299.9f, 150.5f, {1, 299, 150}}};
  for (const Case& c : cases) {
    ImagePtr image(ImageOf(raw, c.horz, c.vert));
    Bytes file = SaveToMemory(image.get(), JpegOptions{K_FALSE, 75});
    EXPECT_TRUE(HasMarker(file, 0xC0));
    EXPECT_EQ(Density(file), c.density) << c.horz << " x " << c.vert;
  }
}

// Patches the density fields of one saved file instead of saving several, since the writer
// produces units 0 and 1 but the reader must also take centimetres. The fixed offsets hold because
// a baseline file starts with its APP0 segment.
TEST(JpegModule, DensityUnitsOnLoad) {
  Raw raw = MakeImage(Kind::Natural, 16, 16, 1);
  ImagePtr image(ImageOf(raw, 300, 300));
  Bytes file = SaveToMemory(image.get(), JpegOptions{K_FALSE, 90});
  // Units 2 counts dots per centimetre, so 100 becomes 100 * 2.54 = 254 dpi. Units 0 gives just an
  // aspect ratio and must load as no resolution, whatever the numbers say. The factor 2.54 has no
  // exact binary form, hence the float comparison below.
  struct Case {
    uint8_t units;
    int density;
    float dpi;
  } cases[] = {{2, 100, 254}, {0, 100, 0}, {1, 72, 72}};
  for (const Case& c : cases) {
    Bytes b = file;
    b[13] = c.units;
    // The high byte goes first: 100 is stored as 0 and 100 in both directions.
    b[14] = b[16] = (uint8_t)(c.density >> 8);
    b[15] = b[17] = (uint8_t)c.density;
    ImagePtr back;
    ASSERT_EQ(Load(b, &back), 0);
    float horz = -1, vert = -1;
    KImageGetHorzResolution(back.get(), &horz);
    KImageGetVertResolution(back.get(), &vert);
    EXPECT_FLOAT_EQ(horz, c.dpi);
    EXPECT_FLOAT_EQ(vert, c.dpi);
  }
}

TEST(JpegModule, PresetsAndWritabilityCheck) {
  Raw raw = MakeImage(Kind::Natural, 8, 8, 3);
  ImagePtr image(ImageOf(raw));
  // The starting values differ from the lossless preset in both fields, so the first call has to
  // set both. The lossy call then has to switch Lossless back.
  JpegOptions o = {K_FALSE, 0};
  ASSERT_EQ(JpegGetLosslessOptions(image.get(), &o), 0);
  EXPECT_TRUE(o.Lossless && o.Quality == 75);
  ASSERT_EQ(JpegGetLossyOptions(image.get(), &o), 0);
  EXPECT_TRUE(!o.Lossless && o.Quality == 75);
  EXPECT_EQ(JpegGetLossyOptions(nullptr, &o), K_E_ARGUMENT_NULL);
  EXPECT_EQ(JpegGetLosslessOptions(image.get(), nullptr), K_E_ARGUMENT_NULL);

  // Quality is valid from 1 to 100 inclusive, and the range is enforced for lossless options too:
  // -5 is refused although a lossless file has no use for it. The first entry is used again
  // further down as a set of options that is valid by itself.
  struct Case {
    JpegOptions options;
    KResult result;
  } cases[] = {{{K_FALSE, 1}, 0}, {{K_FALSE, 100}, 0}, {{K_FALSE, 0}, K_E_ARGUMENT},
               {{K_FALSE, 101}, K_E_ARGUMENT}, {{K_TRUE, -5}, K_E_ARGUMENT}, {{K_TRUE, 75}, 0}};
  for (const Case& c : cases) {
    KBool writable = K_FALSE;
    EXPECT_EQ(JpegCanWriteImage(image.get(), &c.options, &writable), c.result) << c.options.Quality;
    EXPECT_EQ(writable, c.result == 0 ? K_TRUE : K_FALSE);
  }
  // Two 8-bit channels of no colour space: refused by the check (-6) and, past it, by
  // both encoders (-10).
  HKImage hNoSpace = nullptr;
  ASSERT_EQ(KImageCreate((KPixelFormat)0x00302000u, 4, 4, 0, 0, 0, &hNoSpace), 0);
  ImagePtr noSpace(hNoSpace);
  KBool writable = K_FALSE;
  EXPECT_EQ(JpegCanWriteImage(hNoSpace, &cases[0].options, &writable), K_E_NOT_SUPPORTED);
  // JpegEncodeImage is called directly to get past the check and reach each encoder with the
  // unsupported format. The error code differs from the one the check reports.
  for (KBool lossless : {K_TRUE, K_FALSE}) {
    HKStream hStream = nullptr;
    ASSERT_EQ(KMemoryStreamCreate(&hStream), 0);
    JpegOptions options = {lossless, 75};
    EXPECT_EQ(JpegEncodeImage(hNoSpace, &options, hStream), K_E_ARGUMENT);
    KObjectFree(hStream);
  }
  EXPECT_EQ(JpegCanWriteImage(image.get(), nullptr, &writable), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KErrorGetCode(KErrorGetLast()), K_E_ARGUMENT_NULL);
  KChar param[16] = {};
  // The returned 8 is the length of the name without its terminator, so the 16-character buffer
  // has room to spare.
  EXPECT_EQ(KErrorGetParamNameW(KErrorGetLast(), param), 8);
  EXPECT_STREQ(param, L"pOptions");  // every member names the argument it refuses
}

TEST(JpegModule, SaveMembersChooseTheirPreset) {
  Raw raw = MakeImage(Kind::Natural, 24, 16, 3);
  ImagePtr image(ImageOf(raw));
  std::string dir = KTest::TempDir();
  std::wstring plain = std::wstring(dir.begin(), dir.end()) + L"/plain.jpg";
  ASSERT_EQ(JpegSaveImageToFileW(image.get(), plain.c_str()), 0);
  EXPECT_TRUE(HasMarker(PeerTools::ReadFile(dir + "/plain.jpg"), 0xC3));  // no options: lossless

  // The qualities just outside the range must be refused before the file is opened; otherwise a
  // failed save would leave an empty file or destroy an existing one.
  for (int quality : {0, 101}) {
    std::string name = dir + "/q" + std::to_string(quality) + ".jpg";
    EXPECT_EQ(JpegSaveImageToFileWithQualityA(image.get(), quality, name.c_str()), K_E_ARGUMENT);
    EXPECT_EQ(access(name.c_str(), F_OK), -1) << "nothing is written";
  }
  for (int quality : {1, 100}) {
    std::string name = dir + "/q" + std::to_string(quality) + ".jpg";
    ASSERT_EQ(JpegSaveImageToFileWithQualityA(image.get(), quality, name.c_str()), 0);
    Bytes file = PeerTools::ReadFile(name);
    EXPECT_TRUE(HasMarker(file, 0xC0));
  }
  // Both files carry a baseline marker, so the marker cannot show that the quality reached the
  // encoder. The size can: the same picture must take more bytes at 100 than at 1.
  EXPECT_GT(PeerTools::ReadFile(dir + "/q100.jpg").size(), PeerTools::ReadFile(dir + "/q1.jpg").size());
}

// Calls the module through the function pointers of its descriptor. The extension alone picks the
// coder: .jpl in any case gives a lossless frame, while the other extensions and a null one give
// baseline.
TEST(JpegModule, DescriptorWritesLosslessForJplInAnyCase) {
  Raw raw = MakeImage(Kind::Natural, 24, 16, 1);
  ImagePtr image(ImageOf(raw));
  HKImageFormat jpeg = nullptr;
  ASSERT_EQ(KImageFormatGetJpeg(&jpeg), 0);
  const KImageFormat* d = (const KImageFormat*)jpeg;
  ASSERT_NE(d->WriteImage, nullptr);
  struct Case {
    const KChar* extension;
    uint8_t frame;
  } cases[] = {{L".jpl", 0xC3}, {L".JpL", 0xC3}, {L".jpg", 0xC0}, {L".jpeg", 0xC0}, {nullptr, 0xC0}};
  for (const Case& c : cases) {
    KBool writable = K_FALSE;
    EXPECT_EQ(d->CanWriteImage(image.get(), c.extension, &writable), 0);
    EXPECT_TRUE(writable);
    HKStream hStream = nullptr;
    ASSERT_EQ(KMemoryStreamCreate(&hStream), 0);
    ASSERT_EQ(d->WriteImage(image.get(), c.extension, hStream), 0);
    void* buffer = nullptr;
    uint32_t length = 0;
    // Detaching passes the buffer to the test, so the stream can be freed first and the bytes
    // copied and released with KFree afterwards.
    ASSERT_EQ(KMemoryStreamDetachBuffer(hStream, &buffer, &length), 0);
    KObjectFree(hStream);
    Bytes file((uint8_t*)buffer, (uint8_t*)buffer + length);
    KFree(buffer);
    EXPECT_TRUE(HasMarker(file, c.frame)) << (c.extension ? "extension" : "no extension");
    ImagePtr back;
    ASSERT_EQ(Load(file, &back), 0);
    // Baseline coding changes pixels, so exact equality is asked of the lossless files alone; for
    // the others a successful load is enough.
    if (c.frame == 0xC3) {
      EXPECT_TRUE(RawOf(back.get()).Pixels == raw.Pixels);
    }
  }
}

// Goes one level higher than the descriptor test: the null arguments name no format, so the file
// name decides on saving. The resolution of 200 must survive with both coders, though the pixels
// are compared for the lossless one only.
TEST(JpegModule, RegistryChoosesTheModuleAndTheCoderByFileName) {
  Raw raw = MakeImage(Kind::Natural, 30, 20, 3);
  ImagePtr image(ImageOf(raw, 200, 200));
  std::string dir = KTest::TempDir();
  std::wstring wdir(dir.begin(), dir.end());
  struct Case {
    const wchar_t* name;
    bool lossless;
  } cases[] = {{L"/a.jpl", true}, {L"/b.JPL", true}, {L"/c.jpg", false}, {L"/d.jpeg", false}};
  for (const Case& c : cases) {
    std::wstring path = wdir + c.name;
    ASSERT_EQ(KImageSaveToFileW(image.get(), path.c_str(), nullptr), 0);
    const bool lossless = c.lossless;
    Bytes file = PeerTools::ReadFile(std::string(path.begin(), path.end()));
    EXPECT_TRUE(HasMarker(file, lossless ? 0xC3 : 0xC0));
    HKImage h = nullptr;
    ASSERT_EQ(KImageCreateFromFileW(path.c_str(), nullptr, &h), 0);
    ImagePtr back(h);
    Raw pixels = RawOf(h);
    EXPECT_EQ(pixels.Channels, 3);
    if (lossless) {
      EXPECT_TRUE(pixels.Pixels == raw.Pixels);
    }
    float dpi = 0;
    KImageGetHorzResolution(h, &dpi);
    EXPECT_EQ(dpi, 200);
  }
}

TEST(JpegModule, HeaderOnlyAndImageFileMembers) {
  Raw raw = MakeImage(Kind::Natural, 40, 30, 3);
  ImagePtr image(ImageOf(raw));
  for (KBool lossless : {K_TRUE, K_FALSE}) {
    Bytes file = SaveToMemory(image.get(), JpegOptions{lossless, 75});
    JpegInfo info = {0, 0};
    ASSERT_EQ(JpegLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), 0, &info), 0);
    EXPECT_EQ(info.Width, 40);
    EXPECT_EQ(info.Height, 30);
    // Unlike the image loader, which Load calls with a null info, this function has no other
    // result to give and refuses null.
    EXPECT_EQ(JpegLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), 0, nullptr), K_E_ARGUMENT_NULL);

    HKImageFormat jpeg = nullptr;
    ASSERT_EQ(KImageFormatGetJpeg(&jpeg), 0);
    HKImageFile hFile = nullptr;
    ASSERT_EQ(KImageFormatOpenFileFromMemory(jpeg, file.data(), (uint32_t)file.size(), &hFile), 0);
    HKImage first = nullptr, second = nullptr;
    EXPECT_EQ(JpegImageFileReadImage(hFile, 0, nullptr, &first), 0);
    EXPECT_NE(first, nullptr);
    // The file holds one image, and reading past it is not an error: the second call succeeds and
    // sets no image. Callers must test the handle, not the result, to find the end, and there is
    // no second image to free.
    EXPECT_EQ(JpegImageFileReadImage(hFile, 0, nullptr, &second), 0);
    EXPECT_EQ(second, nullptr);
    KObjectFree(first);
    KObjectFree(hFile);
  }
}

TEST(JpegModule, FailuresAreReportedAndLeaveNoImage) {
  Raw raw = MakeImage(Kind::Natural, 64, 64, 3);
  ImagePtr image(ImageOf(raw));
  Bytes baseline = SaveToMemory(image.get(), JpegOptions{K_FALSE, 90});
  Bytes lossless = SaveToMemory(image.get(), JpegOptions{K_TRUE, 75});
  // The CMYK file needs an external tool, so it stays outside the table and is tested only if the
  // tool produced something.
  std::string cmyk = PeerTools::TempPath("cmyk.jpg");
  Bytes cmykFile;
  if (PeerTools::Have("convert")) {
    std::string ppm = PeerTools::TempPath("in.ppm");
    PeerTools::WriteFile(ppm, PeerTools::ToPnm(raw));
    PeerTools::Run("convert '" + ppm + "' -colorspace CMYK '" + cmyk + "'");
    cmykFile = PeerTools::ReadFile(cmyk);
  }
  // The results separate three kinds of failure: data that is no JPEG, a JPEG that ends too early,
  // and a well-formed one of an unsupported kind. The last kind is built with the codec's own
  // Encode or by relabelling a header. Relabelling gives the 12-bit case because the encoder
  // refuses that depth itself.
  struct Case {
    const char* what;
    Bytes file;
    KResult result;
  } cases[] = {
      {"empty", Bytes(), K_E_FAILED},
      {"not a JPEG", Bytes{'B', 'M', 1, 2, 3, 4}, K_E_FAILED},
      {"baseline cut after its first rows", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 3),
       K_E_END_OF_STREAM},
      {"baseline cut in its headers", Bytes(baseline.begin(), baseline.begin() + 100), K_E_END_OF_STREAM},
      {"lossless cut", Bytes(lossless.begin(), lossless.begin() + lossless.size() / 2), K_E_END_OF_STREAM},
      {"arithmetic lossless", WithFrameMarker(lossless, 0xCB), K_E_NOT_SUPPORTED},
      {"four-component lossless", Encode(MakeImage(Kind::Natural, 8, 8, 4), {}), K_E_NOT_SUPPORTED},
      {"12-bit lossless", WithPrecision(Encode(MakeImage(Kind::Natural, 8, 8, 1), {}), 12), K_E_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    ImagePtr back;
    EXPECT_EQ(Load(c.file, &back), c.result) << c.what;
    EXPECT_EQ(back.get(), nullptr) << c.what;
    // The stored last error must agree with the returned code, since callers may consult either.
    EXPECT_EQ(KErrorGetCode(KErrorGetLast()), c.result) << c.what;
  }
  if (!cmykFile.empty()) {
    ImagePtr back;
    EXPECT_EQ(Load(cmykFile, &back), K_E_NOT_SUPPORTED);
    EXPECT_EQ(back.get(), nullptr);
  }
}

TEST(JpegModule, FailedStreamWritesFailTheSave) {
  Raw raw = MakeImage(Kind::Noise, 256, 256, 3);  // files far larger than a stdio buffer
  ImagePtr image(ImageOf(raw));
  for (KBool lossless : {K_FALSE, K_TRUE}) {
    // Opening /dev/full succeeds and writing to it fails with a full disk. With output larger than
    // the stdio buffer, the error surfaces during the save instead of waiting for the final close,
    // when the result has already been returned.
    FILE* full = fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "/dev/full is not available";
    HKStream hStream = nullptr;
    ASSERT_EQ(KFileStreamCreateFromHandle(full, kfaWrite, K_TRUE, &hStream), 0);
    JpegOptions o = {lossless, 95};
    KResult r = JpegSaveImageToStreamEx(image.get(), &o, hStream);
    EXPECT_EQ(r, K_E_IO) << (lossless ? "lossless" : "baseline");
    KObjectFree(hStream);
  }
}

// libjpeg's default handlers print to stderr, so the test swaps descriptor 2 for a file, loads
// damaged input and expects that file to stay empty. The results of the loads do not matter here.
TEST(JpegModule, LibjpegPrintsNothing) {
  Raw raw = MakeImage(Kind::Natural, 64, 64, 3);
  ImagePtr image(ImageOf(raw));
  Bytes file = SaveToMemory(image.get(), JpegOptions{K_FALSE, 90});
  Bytes corrupt = file;
  for (size_t i = file.size() / 2; i < file.size() / 2 + 40; ++i) corrupt[i] = (uint8_t)(i * 37);
  // Earlier buffered text must go to the real stderr before the swap. The second flush, before the
  // descriptor is restored, pushes anything printed meanwhile into the log.
  fflush(stderr);
  int saved = dup(2);
  std::string log = PeerTools::TempPath("stderr.txt");
  int fd = open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  dup2(fd, 2);
  for (const Bytes& b : {corrupt, Bytes(file.begin(), file.begin() + file.size() / 2), Bytes{0xFF, 0xD8, 0xFF}}) {
    ImagePtr back;
    Load(b, &back);
  }
  fflush(stderr);
  // Restored before the check, so that a failure message reaches the terminal and not the log.
  dup2(saved, 2);
  close(fd);
  close(saved);
  EXPECT_TRUE(PeerTools::ReadFile(log).empty()) << std::string((const char*)PeerTools::ReadFile(log).data());
}

// Files of the reference encoder decode to djpeg's pixels.
TEST(JpegModule, ReferenceFilesDecodeLikeDjpeg) {
  // The comparison is exact, so it also covers the inverse transform, chroma upsampling and colour
  // conversion, not just the parsing. It needs both tools: one to write the files, the other to
  // supply the expected pixels.
  if (!PeerTools::Have("cjpeg") || !PeerTools::Have("djpeg")) GTEST_SKIP() << "cjpeg/djpeg are not installed";
  Raw rgb = MakeImage(Kind::Natural, 97, 61, 3), gray = MakeImage(Kind::Natural, 80, 45, 1);
  struct Case {
    const char* options;
    const Raw* raw;
  } cases[] = {{"-quality 90", &rgb},           {"-progressive", &rgb},     {"-grayscale", &rgb},
               {"-restart 2", &rgb},            {"-restart 1B -quality 50", &gray}, {"-sample 1x1 -optimize", &rgb},
               {"-progressive -quality 30", &gray}, {"-arithmetic", &rgb}};
  std::vector<std::pair<std::string, Bytes>> files;
  for (const Case& c : cases) files.emplace_back(c.options, PeerTools::Cjpeg(*c.raw, c.options));
  for (const char* photo : {"baboon.jpg", "building.jpg", "home.jpg"}) {
    std::string path = KTest::DataFile(photo);
    // The photos are optional: a name without a data file is left out, and the generated files
    // still run.
    if (!path.empty()) files.emplace_back(photo, PeerTools::ReadFile(path));
  }
  for (const auto& [name, file] : files) {
    ASSERT_FALSE(file.empty()) << name;
    std::string path = PeerTools::TempPath("ref.jpg");
    PeerTools::WriteFile(path, file);
    Raw expected;
    ASSERT_TRUE(PeerTools::DjpegDecode(path, &expected)) << name;
    ImagePtr back;
    ASSERT_EQ(Load(file, &back), 0) << name;
    Raw ours = RawOf(back.get());
    EXPECT_EQ(ours.Channels, expected.Channels) << name;
    EXPECT_TRUE(ours.Pixels == expected.Pixels) << name;
  }
}

// Checks the contract between result and image on damaged files: success comes with an image,
// failure with none. The pixels are not compared, since a mutated file may still decode to
// something else.
TEST(JpegModule, ReaderSurvivesBoundedMutationOfBothPaths) {
  Raw rgb = MakeImage(Kind::Natural, 40, 24, 3), gray = MakeImage(Kind::Natural, 32, 16, 1);
  ImagePtr colour(ImageOf(rgb)), mono(ImageOf(gray));
  std::vector<Bytes> seeds = {SaveToMemory(colour.get(), JpegOptions{K_FALSE, 80}),
                              SaveToMemory(mono.get(), JpegOptions{K_TRUE, 75}),
                              SaveToMemory(colour.get(), JpegOptions{K_TRUE, 75})};
  if (PeerTools::Have("cjpeg")) {
    seeds.push_back(PeerTools::Cjpeg(rgb, "-progressive"));
    seeds.push_back(PeerTools::Cjpeg(gray, "-restart 1"));
  }
  int loaded = 0;
  int rounds = FuzzSupport::Run(seeds, 2.5, 4000, [&](const Bytes& b) {
    ImagePtr back;
    if (Load(b, &back) == 0) {
      ++loaded;
      EXPECT_NE(back.get(), nullptr);
    } else {
      EXPECT_EQ(back.get(), nullptr);
    }
  });
  // These two guard against an empty pass. Without them the test would succeed if no mutation ran,
  // or if every file were rejected early and the decoders hardly touched.
  EXPECT_GT(rounds, 50);
  EXPECT_GT(loaded, 0);
}

}  // namespace

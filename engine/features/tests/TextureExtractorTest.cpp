// The texture extractor: what it accepts, which region a mask selects, the layout of
// the values it writes, and how its descriptors compare on real photographs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "KmsfTestImages.h"
#include "OBTextureExtractor.h"
#include "TestData.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

using Image = TestImage;

// A grey image whose pixel (x, y) is f(x, y).
Image Grey(uint32_t width, uint32_t height, const std::function<uint8_t(int, int)>& f) {
  // The image owns the pixels and view is the window through which they are written, so the fill
  // has to reach the image that is returned. The mat is indexed row first, at(y, x), while f takes
  // (x, y).
  Image image = MakeImage(kpfGrayscale, width, height);
  cv::Mat view = View(image);
  for (int y = 0; y < view.rows; ++y)
    for (int x = 0; x < view.cols; ++x) view.at<uint8_t>(y, x) = f(x, y);
  return image;
}

// A picture that is 255 inside the rectangle and 0 elsewhere. cv::Rect::contains leaves out the
// right and bottom edges, so Rect(5, 7, 30, 10) sets columns 5 to 34 and rows 7 to 16. An empty
// Rect contains no point and gives an all-zero mask.
Image Mask(uint32_t width, uint32_t height, const cv::Rect& on) {
  return Grey(width, height, [&](int x, int y) { return on.contains(cv::Point(x, y)) ? 255 : 0; });
}

// A repeatable, uneven texture that needs no data file. The sum is cut to its low eight bits: at
// (17, 9) it is 2023 + 117 + 120 = 2260, which leaves 212.
uint8_t Pattern(int x, int y) { return static_cast<uint8_t>((x * x * 7 + y * 13 + (x ^ y) * 5) & 0xFF); }

// The grey copy of a photograph.
Image LoadGrey(const std::string& path) {
  Image picture = ReadPicture(path);
  // The ASSERT macros need a function returning void, so a failed read is recorded here and
  // reported as a null image. The caller has to test for null before using the result.
  EXPECT_TRUE(picture) << path;
  if (!picture) return nullptr;
  HKImage h = nullptr;
  EXPECT_EQ(KImageCreateFromImage(kpfGrayscale, 0, picture->GetHandle(), &h), 0);
  return AdoptImage(h);
}

// Copies the values out, so that EXPECT_EQ compares two descriptors element by element and
// exactly, with no tolerance.
std::vector<float> ValuesOf(const FtrTemplateTexture& t) {
  return std::vector<float>(t.Values(), t.Values() + kTextureValueCount);
}

// A media that reports whatever type id it is given.
struct OtherMedia : IMedia {
  uint32_t id;
  explicit OtherMedia(uint32_t i) : id(i) {}
  void GetTypeId(uint32_t* p) const override { *p = id; }
  void GetVersion(uint32_t* p) const override { *p = 0; }
};

// A template of another class.
struct OtherTemplate : IFtrTemplate {
  // The same id a texture template can be made to carry below, but on a class that is not
  // FtrTemplateTexture, so only a check of the class can refuse it.
  void GetTypeId(uint32_t* p) const override { *p = 2; }
  void GetVersion(uint32_t* p) const override { *p = 1; }
  void Deserialize(const uint8_t*, uint32_t, uint32_t*) override {}
  void Serialize(uint8_t*, uint32_t, uint32_t*) const override {}
  void GetBuffer(const uint8_t**) const override {}
  void GetSize(uint32_t* p) const override { *p = 0; }
  void IsUsable(int32_t* p) const override { *p = 0; }
};

// The distance result building uses to compare two texture descriptors, term by term
// in single precision.
float TextureDistance(const std::vector<float>& a, const std::vector<float>& b) {
  float distance = 0.0f;
  for (size_t p = 0; p < a.size(); ++p) {
    // For values of zero or more, each term runs from 0 for equal values to 1000 when one of them
    // is zero; 100 against 300 gives 1000 * 200 / 400 = 500.
    float lo = std::min(a[p], b[p]), hi = std::max(a[p], b[p]);
    // A small value against zero would otherwise cost the full 1000. With lo raised to 0.9 * hi
    // the term becomes 1000 * 0.1 / 1.9, about 53, whatever hi is. From hi = 100 upwards the full
    // 1000 stands.
    if (lo == 0.0f && hi < 100.0f) lo = 0.9f * hi;
    // Two zeros would divide 0 by 0, and one NaN would spoil the whole sum.
    const float term = hi == 0.0f ? 0.0f : 1000.0f * (hi - lo) / (hi + lo);
    distance += term;
  }
  return distance;
}

}  // namespace

TEST(TextureExtractor, IdentityAndTemplateSizeNeedNoImage) {
  FtrExtractorTexture extractor;
  // The start values differ from the expected ones, so a getter that writes nothing is noticed.
  uint32_t id = 0, version = 9, size = 0;
  extractor.GetTypeId(&id);
  extractor.GetVersion(&version);
  extractor.GetTemplateSize(&size);
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(size, 408u);
  EXPECT_EQ(extractor.GetBank().GetWidth(), 112);
  // Creating the extractor does not run the bank; its measures mean something only after an
  // extraction.
  EXPECT_FALSE(extractor.GetBank().IsApplied());
  struct Case {
    const wchar_t* name;
    std::function<void()> call;
  } cases[] = {{L"pTypeID", [&] { extractor.GetTypeId(nullptr); }},
               {L"pVersion", [&] { extractor.GetVersion(nullptr); }},
               {L"pSize", [&] { extractor.GetTemplateSize(nullptr); }}};
  for (const Case& c : cases) {
    Thrown e = Catch(c.call);
    EXPECT_EQ(e.code, -11);
    EXPECT_EQ(e.message, std::wstring(c.name) + L" is NULL");
  }
}

TEST(TextureExtractor, TileSidePerScale) {
  // The sides follow 4 * 2^(s / 4) cut to a whole number, doubling every four scales: s = 7 gives
  // 13.45 and so 13, s = 15 gives 53.8 and so 53.
  const int32_t expected[16] = {4, 4, 5, 6, 8, 9, 11, 13, 16, 19, 22, 26, 32, 38, 45, 53};
  for (int s = 0; s < 16; ++s) EXPECT_EQ(FtrExtractorTexture::TileSide(s), expected[s]) << s;
}

TEST(TextureExtractor, RefusedMediaLeaveTheFlagAtZero) {
  FtrExtractorTexture extractor;
  FtrTemplateTexture t;
  OtherTemplate wrongClass;
  Image picture = Grey(64, 48, Pattern);
  Image colourMask = MakeImage(kpfRgb, 64, 48);
  Image smallMask = Mask(32, 48, cv::Rect(0, 0, 10, 10));
  ImageMediaWithMask withColourMask(picture.get(), colourMask.get());
  ImageMediaWithMask withSmallMask(picture.get(), smallMask.get());
  ImageMedia plain(picture.get());
  ImageMedia noPicture(nullptr);
  // claimsMask reports id 2 without being an ImageMediaWithMask, so the id alone must not be
  // enough to treat a media as one.
  OtherMedia three(3), claimsMask(2);
  struct Case {
    const char* what;
    IMedia* media;
    IFtrTemplate* target;
    bool nullFlag;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"NULL media", nullptr, &t, false, -11, L"pMedia is NULL"},
      {"NULL template", &plain, nullptr, false, -11, L"pTemplate is NULL"},
      {"NULL flag", &plain, &t, true, -11, L"pExtracted is NULL"},
      {"media type 3", &three, &t, false, -10, L"pMedia: invalid media type"},
      {"type 2 of another class", &claimsMask, &t, false, -10, L"pMedia: invalid media type"},
      {"media without a picture", &noPicture, &t, false, -10, L"pMedia: invalid media type"},
      {"24-bit mask", &withColourMask, &t, false, -10, L"pMedia: mask image shoud have kpfGrayscale pixel format"},
      {"mask of another size", &withSmallMask, &t, false, -10, L"pMedia: mask image should have the size of the image"},
      {"template of another class", &plain, &wrongClass, false, -10, L"pTemplate: invalid template type"},
  };
  for (const Case& c : cases) {
    // 7 is a value Extract does not write in these cases, which tells "left alone" (still 7) from
    // "cleared" (0). Together with the code it fixes the order: null pointers are refused first,
    // then the flag is cleared, then the media and template are checked.
    int32_t flag = 7;
    Thrown e = Catch([&] { extractor.Extract(c.media, c.target, c.nullFlag ? nullptr : &flag); });
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(e.message, c.message) << c.what;
    if (c.code == -10) {
      // Refused without a parameter name, after the flag was cleared.
      EXPECT_EQ(e.param, L"") << c.what;
      EXPECT_EQ(flag, 0) << c.what;
    } else if (!c.nullFlag) {
      EXPECT_EQ(flag, 7) << c.what << ": the pointers are checked before anything is written";
    }
  }
}

// The side is the shorter side of the mask's bounds, and the spare length is halved, rounding
// down. The 10 x 31 block at (2, 3) gives side 10 and y = 3 + 21 / 2 = 13. A mask with no set
// pixel counts as the whole picture: 51 x 80 gives y = 29 / 2 = 14.
TEST(TextureExtractor, MaskSelectsTheCentredSquareOfItsBounds) {
  struct Case {
    const char* what;
    uint32_t width, height;
    cv::Rect on;
    cv::Rect region;
  } cases[] = {
      {"all zero, wide picture", 200, 120, cv::Rect(), cv::Rect(40, 0, 120, 120)},
      {"all zero, tall picture", 51, 80, cv::Rect(), cv::Rect(0, 14, 51, 51)},
      {"30 x 10 block at (5, 7)", 64, 48, cv::Rect(5, 7, 30, 10), cv::Rect(15, 7, 10, 10)},
      {"10 x 31 block at (2, 3)", 64, 48, cv::Rect(2, 3, 10, 31), cv::Rect(2, 13, 10, 10)},
      {"single pixel", 64, 48, cv::Rect(33, 44, 1, 1), cv::Rect(33, 44, 1, 1)},
      {"whole picture", 64, 48, cv::Rect(0, 0, 64, 48), cv::Rect(8, 0, 48, 48)},
  };
  for (const Case& c : cases) {
    Image mask = Mask(c.width, c.height, c.on);
    int32_t x = -1, y = -1, w = -1, h = -1;
    FtrExtractorTexture::MaskRegion(mask.get(), &x, &y, &w, &h);
    EXPECT_EQ(cv::Rect(x, y, w, h), c.region) << c.what;
  }
}

TEST(TextureExtractor, ExtractFillsTheTemplateFromTheMaskedSquare) {
  FtrExtractorTexture extractor;
  Image picture = Grey(90, 70, Pattern);
  Image mask = Mask(90, 70, cv::Rect(20, 5, 60, 50));  // the square (25, 5, 50, 50)
  ImageMediaWithMask media(picture.get(), mask.get());

  // A template read from a blob of another kind gets its identity back.
  FtrTemplateTexture t;
  {
    FtrTemplateTexture source;
    std::vector<uint8_t> blob(408);
    uint32_t n = 0;
    source.Serialize(blob.data(), 408, &n);
    // The first byte belongs to the type id, so t now reports another type while still being an
    // FtrTemplateTexture. Extract must accept it by its class and write id, version and size anew.
    blob[0] = 2;
    t.Deserialize(blob.data(), 408, &n);
  }
  int32_t flag = 0;
  extractor.Extract(&media, &t, &flag);
  EXPECT_EQ(flag, 1);
  uint32_t id = 0, version = 0, size = 0;
  t.GetTypeId(&id);
  t.GetVersion(&version);
  t.GetSize(&size);
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(size, 408u);

  // Scale-major layout: value s * 6 + n is the bank's measure of scale s, orientation n.
  const TextureFilterBank& bank = extractor.GetBank();
  // The bank is read straight after Extract, while it still holds the filtering of this region; a
  // later extraction with the same extractor runs it again. Note that MeasureTexture takes the
  // orientation before the scale.
  for (int s = 0; s < 16; ++s)
    for (int n = 0; n < 6; ++n) {
      float measure = -1;
      bank.MeasureTexture(n, s, FtrExtractorTexture::TileSide(s), FtrExtractorTexture::TileSide(s), &measure);
      EXPECT_EQ(t.Values()[s * 6 + n], measure) << "scale " << s << " orientation " << n;
    }
  // Index 7 is 1 * 6 + 1, scale 1 and orientation 1, with TileSide(1) = 4. Written out in plain
  // numbers, it pins the layout independently of the loop.
  float seven = -1;
  bank.MeasureTexture(1, 1, 4, 4, &seven);
  EXPECT_EQ(t.Values()[7], seven);

  // The same square given directly, into a template whose header it must leave alone.
  FtrTemplateTexture direct;
  // ExtractFromRegion fills in the values only; setting the identity is Extract's part. The odd id
  // 2 and version 5 must therefore survive the call.
  direct.SetIdentity(2, 408, 5);
  extractor.ExtractFromRegion(&direct, picture.get(), 25, 5, 50, 50);
  EXPECT_EQ(ValuesOf(direct), ValuesOf(t));
  direct.GetTypeId(&id);
  direct.GetVersion(&version);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(version, 5u);

  // Without a mask the whole picture is resampled, which is another texture.
  ImageMedia whole(picture.get());
  FtrTemplateTexture all;
  extractor.Extract(&whole, &all, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_NE(ValuesOf(all), ValuesOf(t));
}

TEST(TextureExtractor, SinglePixelMaskGivesAUniformRegion) {
  FtrExtractorTexture extractor;
  Image picture = Grey(40, 30, Pattern);
  Image mask = Mask(40, 30, cv::Rect(17, 9, 1, 1));
  ImageMediaWithMask media(picture.get(), mask.get());
  FtrTemplateTexture fromPixel;
  int32_t flag = 0;
  extractor.Extract(&media, &fromPixel, &flag);
  ASSERT_EQ(flag, 1);

  // The one selected pixel, grey 212, is stretched over the bank's whole input, so the result must
  // equal that of a flat 112 x 112 picture of the same grey.
  const uint8_t grey = Pattern(17, 9);
  Image flat = Grey(112, 112, [&](int, int) { return grey; });
  FtrTemplateTexture fromFlat;
  extractor.ExtractFromRegion(&fromFlat, flat.get(), 0, 0, 112, 112);
  EXPECT_EQ(ValuesOf(fromPixel), ValuesOf(fromFlat));
  // Only scales 0 and 4 are held to exactly zero; the other scales are covered just by the
  // comparison with the flat picture.
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(fromPixel.Values()[0 * 6 + n], 0.0f) << n;
    EXPECT_EQ(fromPixel.Values()[4 * 6 + n], 0.0f) << n;
  }
}

// Going from grey to RGB and back must return the same bytes, since the descriptors are compared
// exactly. Extract makes this conversion itself, whereas ExtractFromRegion refuses a colour
// picture.
TEST(TextureExtractor, ColourPicturesAreReadThroughTheirGreyCopy) {
  FtrExtractorTexture extractor;
  Image grey = Grey(80, 80, Pattern);
  HKImage rgbHandle = nullptr;
  ASSERT_EQ(KImageCreateFromImage(kpfRgb, 0, grey->GetHandle(), &rgbHandle), 0);
  Image rgb = AdoptImage(rgbHandle);
  ImageMedia fromGrey(grey.get()), fromRgb(rgb.get());
  FtrTemplateTexture a, b;
  int32_t flag = 0;
  extractor.Extract(&fromGrey, &a, &flag);
  extractor.Extract(&fromRgb, &b, &flag);
  EXPECT_EQ(ValuesOf(a), ValuesOf(b));
}

TEST(TextureExtractor, RegionsOutsideThePictureAreRefused) {
  FtrExtractorTexture extractor;
  FtrTemplateTexture t;
  Image picture = Grey(50, 40, Pattern);
  Image colour = MakeImage(kpfRgb, 50, 40);
  struct Case {
    const char* what;
    int32_t x, y, w, h;
  } outside[] = {{"negative x", -1, 0, 10, 10},  {"negative y", 0, -1, 10, 10},   {"zero width", 0, 0, 0, 10},
                 {"zero height", 0, 0, 10, 0},    {"past the right", 41, 0, 10, 10}, {"past the bottom", 0, 31, 10, 10},
                 {"wrapping width", 10, 0, 0x7FFFFFFF, 10}, {"x beyond", 51, 0, 1, 1}};
  // The picture is 50 x 40, so 41 + 10 and 31 + 10 each overshoot by one. In the wrapping case x +
  // w does not fit in 32 signed bits, so a bounds check built on that sum could be fooled.
  for (const Case& c : outside) {
    Thrown e = Catch([&] { extractor.ExtractFromRegion(&t, picture.get(), c.x, c.y, c.w, c.h); });
    EXPECT_EQ(e.code, -10) << c.what;
    EXPECT_EQ(e.message, L"region: should lie inside the image") << c.what;
  }
  // 40 + 10 = 50 and 30 + 10 = 40: a region that ends exactly on the picture's edges is accepted.
  EXPECT_FALSE(Catch([&] { extractor.ExtractFromRegion(&t, picture.get(), 40, 30, 10, 10); }).any);
  Thrown null = Catch([&] { extractor.ExtractFromRegion(nullptr, picture.get(), 0, 0, 10, 10); });
  EXPECT_EQ(null.code, -11);
  EXPECT_EQ(null.message, L"textureTemplate is NULL");
  EXPECT_EQ(Catch([&] { extractor.ExtractFromRegion(&t, colour.get(), 0, 0, 10, 10); }).code, -10);
}

TEST(TextureExtractor, RealPhotographs) {
  KTEST_REQUIRE_DATA(baboonPath, "baboon.jpg");
  KTEST_REQUIRE_DATA(buildingPath, "building.jpg");
  Image baboonGrey = LoadGrey(baboonPath), buildingGrey = LoadGrey(buildingPath);
  // LoadGrey returns null on failure, so the test has to stop here before the images are used.
  ASSERT_TRUE(baboonGrey && buildingGrey);

  FtrExtractorTexture extractor;
  FtrTemplateTexture first, again, shifted, other;
  extractor.ExtractFromRegion(&first, baboonGrey.get(), 150, 150, 200, 200);
  extractor.ExtractFromRegion(&other, buildingGrey.get(), 150, 150, 200, 200);
  extractor.ExtractFromRegion(&again, baboonGrey.get(), 150, 150, 200, 200);
  // Moved 8 pixels to the right, the region shares 192 of its 200 columns with the first. The
  // picture must be at least 358 pixels wide, or the region is refused.
  extractor.ExtractFromRegion(&shifted, baboonGrey.get(), 158, 150, 200, 200);

  // One region twice, with another picture between, gives the same bits.
  EXPECT_EQ(0, std::memcmp(first.Values(), again.Values(), 4 * kTextureValueCount));
  for (float v : ValuesOf(first)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 10000.0f);
  }
  const float near = TextureDistance(ValuesOf(first), ValuesOf(shifted));
  const float farFirst = TextureDistance(ValuesOf(first), ValuesOf(other));
  const float farShifted = TextureDistance(ValuesOf(shifted), ValuesOf(other));
  // Only the order of the distances is tested: the shifted region must be nearer to the first than
  // either is to the building. The printed numbers are for information and have no fixed bounds.
  EXPECT_LT(near, farFirst);
  EXPECT_LT(near, farShifted);
  std::printf("texture distance: baboon 8 px apart %.0f, baboon to building %.0f and %.0f\n", near, farFirst,
              farShifted);
}

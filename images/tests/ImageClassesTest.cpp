// The wrapper classes over image, image-file and format handles.
#include <memory>

#include "FakeFormats.h"
#include "ImageTestUtil.h"
#include "KImageClasses.h"
#include "Thrown.h"

using namespace ImageTest;
namespace KI = Kestrel::Images;

namespace {

using KTest::CatchThrown;

// The two formats without a wrapper subclass in the table fall back to KImage instead of failing.
// In each round the wrapper is declared after the image and so is destroyed first, while the
// handle it points at still exists.
TEST(ImageClasses, FromHandlePicksTheClassOfTheHandlesType) {
  struct Case {
    KPixelFormat format;
    const wchar_t* className;
  } cases[] = {{kpfGrayscale, L"KGrayscaleImage"}, {kpfRgb, L"KRgbImage"}, {kpfMonochrome, L"KMonochromeImage"},
               {kpfRgba, L"KImage"}, {kpfPlanarRgb, L"KImage"}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(KImageCreate(c.format, 2, 2, 0, 0, 0, &image), K_OK);
    std::unique_ptr<KI::KImage> wrapper(KI::KImage::FromHandle(image, false));
    EXPECT_STREQ(wrapper->GetClass()->name, c.className);
    EXPECT_EQ(wrapper->GetHandle(), image.h);
    EXPECT_FALSE(wrapper->IsHandleClaimed());
    // Is follows the chain of base classes, so a KGrayscaleImage wrapper also answers as KImage
    // and as KObject.
    EXPECT_TRUE(wrapper->Is<KI::KImage>());
    EXPECT_TRUE(wrapper->Is<Kestrel::KObject>());
  }
}

TEST(ImageClasses, ClaimedHandlesDieWithTheWrapper) {
  // A raw handle instead of an Image, because the claiming wrapper becomes the owner and a second
  // owner would release the handle twice.
  HKImage image = nullptr;
  ASSERT_EQ(KImageCreate(kpfRgb, 2, 2, 0, 0, 0, &image), K_OK);
  KI::KImage* wrapper = KI::KImage::FromHandle(image, true);
  EXPECT_TRUE(wrapper->IsHandleClaimed());
  // Passing true to FromHandle already made the claim, so an explicit claim throws instead of
  // being ignored. The failed call leaves the wrapper as owner, which the delete below relies on.
  auto again = CatchThrown([&] { wrapper->ClaimHandle(); });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetCode(), K_E_INVALID_OPERATION);
  EXPECT_STREQ(again->GetMessage(), L"Handle is already claimed");
  delete wrapper;  // releases the image; the leak checker would report it otherwise
}

TEST(ImageClasses, FromHandleRefusals) {
  // The delete runs only if FromHandle returns after all. The wrapper is then freed, and the test
  // fails on the missing exception.
  auto null = CatchThrown([] { delete KI::KImage::FromHandle(nullptr, true); });
  ASSERT_TRUE(null);
  EXPECT_EQ(null->GetCode(), K_E_ARGUMENT_NULL);
  EXPECT_STREQ(null->GetMessage(), L"hObject is NULL");

  HKImageFormat format = nullptr;
  KImageFormatGetBmp(&format);
  // The format is a live handle, just of another type, so this reaches the type check behind the
  // null check.
  auto wrongType = CatchThrown([&] { delete KI::KImage::FromHandle(format, false); });
  ASSERT_TRUE(wrongType);
  EXPECT_EQ(wrongType->GetCode(), K_E_ARGUMENT);
  EXPECT_STREQ(wrongType->GetMessage(), L"handle type is not KImage");
  // The parameter name is part of the derived exception class, so the caught base pointer has to
  // be cast down before it can be read.
  auto* argument = dynamic_cast<Kestrel::KArgumentException*>(wrongType.get());
  ASSERT_NE(argument, nullptr);
  EXPECT_STREQ(argument->GetParamName(), L"handle");

  Image gray;
  KImageCreate(kpfGrayscale, 1, 1, 0, 0, 0, &gray);
  // A constructor names its class up front, unlike FromHandle, which chooses one. A grayscale
  // handle is a valid KImage but still does not fit KRgbImage.
  auto mismatch = CatchThrown([&] { KI::KRgbImage wrapper(gray, false); });
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->GetCode(), K_E_ARGUMENT);
}

class ImageClassesBound : public FakeFormats::Bound {};

TEST_F(ImageClassesBound, ImageFileHandleIsNotAnImage) {
  Image gray;
  KImageCreate(kpfGrayscale, 2, 1, 0, 0, 0, &gray);
  // These bytes live until the end of the test, so the memory the file is opened from outlasts the
  // file handle.
  const std::vector<uint8_t> bytes = FakeFormats::Encode(gray);
  HKImageFile file = nullptr;
  ASSERT_EQ(KImageFormatOpenFileFromMemory(Format(0), bytes.data(), uint32_t(bytes.size()), &file), K_OK);
  // Ownership is offered here, but the type check throws before it is taken. The handle must
  // survive the refusal, since the KImageFile below claims the same one.
  auto thrown = CatchThrown([&] { delete KI::KImage::FromHandle(file, true); });
  ASSERT_TRUE(thrown);
  EXPECT_STREQ(thrown->GetMessage(), L"handle type is not KImage");
  // A claiming wrapper of the right class takes the file over.
  delete new KI::KImageFile(file, true);
}

TEST(ImageClasses, ClassRecordsMirrorTheNativeTypes) {
  struct Case {
    const KClassInfo* info;
    const wchar_t* name;
    const KClassInfo* base;
    const KType* native;
  } cases[] = {
      {KI::KImageFormat::ClassInfo(), L"KImageFormat", Kestrel::KObject::ClassInfo(), KImageFormatTypeOf()},
      {KI::KImage::ClassInfo(), L"KImage", Kestrel::KObject::ClassInfo(), KImageTypeOf()},
      {KI::KImageFile::ClassInfo(), L"KImageFile", Kestrel::KObject::ClassInfo(), KImageFileTypeOf()},
      {KI::KMonochromeImage::ClassInfo(), L"KMonochromeImage", KI::KImage::ClassInfo(), KMonochromeImageTypeOf()},
      {KI::KGrayscaleImage::ClassInfo(), L"KGrayscaleImage", KI::KImage::ClassInfo(), KGrayscaleImageTypeOf()},
      {KI::KRgbImage::ClassInfo(), L"KRgbImage", KI::KImage::ClassInfo(), KRgbImageTypeOf()},
  };
  // Runs parallel to cases: entry i of both arrays must describe the same class. A new class goes
  // into both at the same position, and the loop's count of 6 grows with them.
  const KType* natives[] = {KI::KImageFormat::NativeType,     KI::KImage::NativeType,
                            KI::KImageFile::NativeType,       KI::KMonochromeImage::NativeType,
                            KI::KGrayscaleImage::NativeType, KI::KRgbImage::NativeType};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(cases[i].info->name, cases[i].name);
    EXPECT_STREQ(cases[i].native->Name, cases[i].name);
    EXPECT_EQ(cases[i].info->base, cases[i].base);
    EXPECT_EQ(cases[i].info->isAbstract, K_FALSE);
    EXPECT_EQ(natives[i], cases[i].native);
  }
  // A format descriptor owns itself, so its wrapper is its own owner.
  HKImageFormat format = nullptr;
  KImageFormatGetJpeg(&format);
  KI::KImageFormat wrapper(format, false);
  EXPECT_EQ(wrapper.GetOwner(), &wrapper);
}

}  // namespace

#include "KImages.h"

namespace {

TEST(ImagesInfo, TitleProductAndVersion) {
  KLibraryInfoW wide = {};
  ASSERT_EQ(KImagesGetInfoW(&wide), K_OK);
  EXPECT_STREQ(wide.Title, L"Kestrelon Images 2.6");
  EXPECT_STREQ(wide.Product, L"Kestrelon Images");
  EXPECT_STREQ(wide.Company, L"Kestrelon");
  EXPECT_NE(wide.Copyright[0], L'\0');
  EXPECT_EQ(wide.VersionMajor, 2);
  EXPECT_EQ(wide.VersionMinor, 6);
  EXPECT_EQ(wide.VersionBuild, 0);
  EXPECT_EQ(wide.VersionRevision, 0);
  KLibraryInfoA narrow = {};
  ASSERT_EQ(KImagesGetInfoA(&narrow), K_OK);
  EXPECT_STREQ(narrow.Title, "Kestrelon Images 2.6");
  EXPECT_EQ(narrow.VersionMinor, 6);
  EXPECT_EQ(KImagesGetInfoW(nullptr), K_E_ARGUMENT_NULL);
}

}  // namespace

/*
 * Checks the wrappers around native images and image formats by handing native handles to the
 * FromHandle factories and looking at what comes back: the wrapper class, whether it is claimed,
 * and who must free the handle afterwards. A claimed image wrapper frees its handle when it is
 * deleted. A handle that was wrapped unclaimed, or that was refused, stays with the test, which
 * frees it with KObjectFree. Format wrappers follow another rule: they are shared, unclaimed and
 * compared by address.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "KCore.h"
#include "KImageFile.h"
#include "KImages.h"
#include "TestData.h"
#include "WxCaught.h"
#include "wxKImage.h"
#include "wxKImageFormat.h"

using namespace Kestrel;
using namespace Kestrel::Images;
using KGuiTest::CatchWx;
using KGuiTest::ExpectThrown;
using KGuiTest::ClassName;
using KGuiTest::ParamName;

namespace {

// The caller must free the returned handle or pass it to a claiming wrapper. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value, so after a failed
// creation the test goes on and may get a null handle.
HKObject NewImage(KPixelFormat pixelFormat, uint32_t width = 4, uint32_t height = 3) {
  HKObject h = nullptr;
  EXPECT_EQ(KImageCreate(pixelFormat, width, height, 0, 72, 72, &h), 0);
  return h;
}

TEST(WxImage, FromHandleChoosesTheClassOfThePixelFormat) {
  struct Case {
    KPixelFormat pixelFormat;
    const char* className;
  };
  // The last two formats have no wrapper class of their own and must come back as the base class.
  const Case cases[] = {{kpfMonochrome, "wxKMonochromeImage"},
                        {kpfGrayscale, "wxKGrayscaleImage"},
                        {kpfRgb, "wxKRgbImage"},
                        {kpfRgba, "wxKImage"},
                        {kpfRgb48, "wxKImage"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    // Claimed: deleting the wrapper frees the image (a leak would show under LSan).
    std::unique_ptr<wxKImage> image(wxKImage::FromHandle(NewImage(c.pixelFormat, 5, 2), true));
    EXPECT_EQ(ClassName(image.get()), c.className);
    EXPECT_TRUE(image->IsClaimed());
    EXPECT_EQ(image->GetWidth(), 5u);
    EXPECT_EQ(image->GetHeight(), 2u);
    EXPECT_NE(image->GetPixels(), nullptr);
  }
}

TEST(WxImage, UnclaimedWrappersLeaveTheImageAlive) {
  HKObject h = NewImage(kpfGrayscale);
  delete wxKImage::FromHandle(h, false);
  // Starts at 0, so the 4 expected below has to come from the native call.
  uint32_t width = 0;
  EXPECT_EQ(KImageGetWidth(h, &width), 0);  // a freed image would show under ASan
  EXPECT_EQ(width, 4u);
  KObjectFree(h);
}

// An image type derived from the plain image type, with no wrapper class of its own.
const KType kOddImageType = {L"GuiOddImage", KImageTypeOf, K_FALSE, sizeof(KObjectHeader) + 8, 0,
                             KObjectDefaultFree, {}, nullptr, {}};

TEST(WxImage, FromHandleRefusesWhatIsNotAPlainImageAndLeavesItAlone) {
  ExpectThrown(CatchWx([] { wxKImage::FromHandle(nullptr, true); }), "wxKArgumentNullException", -11,
               "handle is NULL", "handle");
  HKObject bmp = nullptr;
  ASSERT_EQ(KImageFormatGetBmp(&bmp), 0);
  ExpectThrown(CatchWx([&] { wxKImage::FromHandle(bmp, true); }), "wxKArgumentException", -10,
               "handle is not an instance of requiredType", "handle");
  HKObject odd = nullptr;
  // This type names the plain image type as its base, so it passes the instance check that stops
  // the format handle above. It is refused by a separate check, which is why the message differs
  // while the code stays -10.
  ASSERT_EQ(KObjectCreate(&kOddImageType, &odd), 0);
  ExpectThrown(CatchWx([&] { wxKImage::FromHandle(odd, true); }), "wxKArgumentException", -10,
               "handle type is not KImage", "handle");
  KObjectFree(odd);  // still alive: the refused claim did not free it
}

TEST(WxImage, CopiesAreClaimedAndOfTheirOwnClass) {
  std::unique_ptr<wxKImage> rgb(wxKImage::FromHandle(NewImage(kpfRgb, 6, 4), true));
  std::unique_ptr<wxKImage> clone(rgb->Clone());
  EXPECT_EQ(ClassName(clone.get()), "wxKRgbImage");
  // Different handles show that the native image itself was copied. With a shared handle, two
  // claimed wrappers would free the same object twice.
  EXPECT_NE(clone->GetHandle(), rgb->GetHandle());
  EXPECT_TRUE(clone->IsClaimed());
  std::unique_ptr<wxKImage> gray(rgb->ConvertTo(kpfGrayscale));
  EXPECT_EQ(ClassName(gray.get()), "wxKGrayscaleImage");
  EXPECT_EQ(gray->GetWidth(), 6u);
  EXPECT_TRUE(gray->IsClaimed());
}

TEST(WxImage, FromFileChoosesTheFormatByExtensionInAnyCase) {
  KTEST_REQUIRE_DATA(jpeg, "baboon.jpg");
  std::filesystem::path upper = std::filesystem::path(KTest::TempDir()) / "X.JPG";
  // Without an overwrite option copy_file throws if the target exists, so the temporary directory
  // must not already hold an X.JPG.
  std::filesystem::copy_file(jpeg, upper);
  std::unique_ptr<wxKImage> image(wxKImage::FromFile(upper.string()));
  HKObject hJpeg = nullptr;
  ASSERT_EQ(KImageFormatGetJpeg(&hJpeg), 0);
  // Here the format is given by handle instead of being derived from the name, which makes this
  // image the reference for the one loaded through the upper-case extension.
  std::unique_ptr<wxKImage> explicitJpeg(wxKImage::FromFile(jpeg, wxKImageFormat::FromHandle(hJpeg)));
  EXPECT_TRUE(image->IsClaimed());
  EXPECT_EQ(ClassName(image.get()), ClassName(explicitJpeg.get()));
  EXPECT_EQ(image->GetWidth(), explicitJpeg->GetWidth());
  EXPECT_EQ(image->GetHeight(), explicitJpeg->GetHeight());

  // The name becomes X.JPG.none.jpg, so it still ends in a JPEG extension and what is wrong with
  // it is that no such file exists.
  KGuiTest::WxCaught missing = CatchWx([&] { wxKImage::FromFile(upper.string() + ".none.jpg"); });
  ASSERT_TRUE(missing);
  EXPECT_LT(missing->GetCode(), 0);
}

TEST(WxImageFormat, TheCollectionListsTheSevenStaticWrappersInRegistryOrder) {
  typedef KResult (*Getter)(HKImageFormat*);
  // The order matters: entry i is compared with item i of the collection, so a new format has to
  // be inserted here at its registry position and the count of 7 raised.
  const Getter getters[] = {KImageFormatGetBmp, KImageFormatGetTiff,  KImageFormatGetJpeg,    KImageFormatGetPng,
                            KImageFormatGetWsq, KImageFormatGetIHead, KImageFormatGetJpeg2000};
  wxKImageFormat::ImageFormatCollection* formats = wxKImageFormat::GetFormats();
  ASSERT_NE(formats, nullptr);
  // A second call must return the same collection object, not a new list.
  EXPECT_EQ(wxKImageFormat::GetFormats(), formats);
  ASSERT_EQ(formats->GetCount(), 7);
  for (int i = 0; i < 7; ++i) {
    HKObject h = nullptr;
    ASSERT_EQ(getters[i](&h), 0);
    wxKImageFormat* format = wxKImageFormat::FromHandle(h);
    // Repeated lookups give the same wrapper, so callers may compare formats by pointer and must
    // not delete what they get.
    EXPECT_EQ(wxKImageFormat::FromHandle(h), format);
    EXPECT_EQ(formats->Get(i), format);
    EXPECT_FALSE(format->IsClaimed());
    EXPECT_FALSE(format->GetName().empty());
  }
  // Refreshing the list keeps the static wrappers and deletes none of them.
  wxKImageFormat* first = formats->Get(0);
  formats->Refresh();
  EXPECT_EQ(formats->Get(0), first);
  EXPECT_EQ(first->GetFileFilter(), "*.bmp;*.dib");
}

TEST(WxImageFormat, ReadFiltersJoinEveryReadableFormat) {
  // The whole string is compared, so the order of the patterns counts as well as their presence.
  EXPECT_EQ(wxKImageFormat::GetReadFileFilters(),
            "*.bmp;*.dib;*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl;*.png;*.wsq;*.pct;*.jp2");
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(wxKImageFormat::GetFormats()->Get(i)->CanRead());
}

TEST(WxImageFormat, FromHandleRefusesNullAndForeignHandles) {
  ExpectThrown(CatchWx([] { wxKImageFormat::FromHandle(nullptr); }), "wxKArgumentNullException", -11,
               "handle is NULL", "handle");
  HKObject image = NewImage(kpfGrayscale);
  // A foreign handle is reported with an empty parameter name, unlike the null handle above, and
  // the image remains the test's to free.
  ExpectThrown(CatchWx([&] { wxKImageFormat::FromHandle(image); }), "wxKArgumentException", -10,
               "Unknown KImageFormat handle", "");
  KObjectFree(image);
}

}  // namespace

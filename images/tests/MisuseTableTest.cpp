// The image library used wrongly, as a program written from the headers can: each
// misuse gives the record its header describes (result, message, parameter name).
#include <gtest/gtest.h>

#include <string>

#include "../../core/tests/LastError.h"
#include "KBmp.h"
#include "KFileStream.h"
#include "KImageFile.h"
#include "KMemory.h"
#include "KMemoryStream.h"
#include "KPng.h"
#include "KString.h"
#include "Handle.h"
#include "LocaleScope.h"
#include "TestData.h"

using KTestError::Default;
using KTestError::IsNull;
using KTestError::Misuse;
using KTestError::WrongType;

namespace {

using KTest::Handle;

// EXPECT_EQ records a failed lookup without leaving the function, as ASSERT_EQ cannot be used
// where a value is returned. A failed call therefore hands back the nullptr set here, unless the
// library wrote something else, and the rows that use the handle then fail on their own.
HKImageFormat Format(int32_t index) {
  HKImageFormat format = nullptr;
  EXPECT_EQ(K_OK, KImageFormatGetFormat(index, &format));
  return format;
}

// Builds the parameter name a row expects when the record holds a file name: the tests pass narrow
// UTF-8 paths to the A functions, while the record is compared as wide text.
std::wstring Wide(const std::string& utf8) {
  KChar* wide = nullptr;
  // Accepts zero and positive results, since negative values are the failures in this library's
  // results.
  EXPECT_LE(0, KStringDuplicateUtf8ToW(utf8.c_str(), &wide));
  // The text is copied into the wstring before the library's buffer is freed, so the result stays
  // valid after KFree. A null pointer must not reach the wstring constructor, hence the empty
  // string in that case.
  std::wstring out = wide ? wide : L"";
  KFree(wide);
  return out;
}

// Drives one table of calls that must fail. The objects made first are valid, so each row can
// break one argument and keep the others good; a second bad argument would leave it open which
// check answered. The valid image also serves as the handle of the wrong type where a stream, a
// format or an image file is wanted, and the stream does so where an image is wanted.
TEST(ImageMisuse, EveryFailureGivesTheRecordItsHeaderDescribes) {
  HKImage rawImage = nullptr;
  // The assertions come before the wrapping in Handle: if creation fails, the test ends here and
  // no row runs with a null handle that it takes for a good one. Stride 0 is accepted and leaves
  // the row length to the library, whereas the row with stride 5 is refused, because ten RGB
  // pixels of 3 bytes need 30.
  ASSERT_EQ(K_OK, KImageCreate(kpfRgb, 4, 4, 0, 0.0f, 0.0f, &rawImage));
  Handle image(rawImage);
  HKStream rawStream = nullptr;
  ASSERT_EQ(K_OK, KMemoryStreamCreate(&rawStream));
  Handle stream(rawStream);
  // Plain copies of the handles for the lambdas below. Ownership stays with image and stream,
  // which must outlive the table.
  const HKImage img = image.get();
  const HKStream s = stream.get();
  // PNG stands for a format that can write and TIFF for one that is read-only, so the same save
  // call is refused for different reasons depending on which of the two it gets.
  const HKImageFormat png = Format(K_IMAGE_FORMAT_PNG), tiff = Format(K_IMAGE_FORMAT_TIFF);
  // The directory is itself an input: passing it where a file name belongs gives the "Is a
  // directory" rows.
  const std::string dir = KTest::TempDir();
  // Nothing in this test creates this file, and the row for a missing file depends on its absence.
  const std::string missing = dir + "/missing.png";
  // The lambdas capture these variables by reference and share them, so whatever a call stores
  // stays visible after the table has run. The handles and the buffer start as nullptr to make
  // such a store detectable.
  HKImage out = nullptr;
  HKImageFile file = nullptr;
  HKImageFormat format = nullptr;
  uint32_t value = 0, length = 0;
  void* buffer = nullptr;
  // PNG takes one image a file, so passing two with a count of 2 is refused because of the count.
  // To reach the check for NULL elements, the row instead passes withNull + 1 with a count of 1:
  // the array then starts at the nullptr, the count is legal, and only the element is wrong.
  const HKImage two[] = {img, img}, withNull[] = {img, nullptr};

  // A row holds a label, the call, the expected result, the expected message and the expected
  // parameter name. Default builds its message from the result code, IsNull and WrongType build
  // theirs from the parameter name, and the remaining rows spell the text out. The last column is
  // not always a parameter: for a missing file it is the path that was asked for, and for a
  // directory it is empty. The temporaries made with c_str() live inside the lambdas, so they last
  // for the whole call.
  KTestError::ExpectMisuses({
      // Creation: each value names its argument.
      {"zero width", [&] { return KImageCreate(kpfRgb, 0, 10, 0, 0, 0, &out); }, K_E_ARGUMENT_OUT_OF_RANGE,
       Default(K_E_ARGUMENT_OUT_OF_RANGE), L"width"},
      {"zero height", [&] { return KImageCreate(kpfRgb, 10, 0, 0, 0, 0, &out); }, K_E_ARGUMENT_OUT_OF_RANGE,
       Default(K_E_ARGUMENT_OUT_OF_RANGE), L"height"},
      {"negative resolution", [&] { return KImageCreate(kpfRgb, 10, 10, 0, -1, 0, &out); },
       K_E_ARGUMENT_OUT_OF_RANGE, Default(K_E_ARGUMENT_OUT_OF_RANGE), L"horzResolution"},
      {"invalid format", [&] { return KImageCreate(0x7777u, 10, 10, 0, 0, 0, &out); }, K_E_ARGUMENT,
       Default(K_E_ARGUMENT), L"pixelFormat"},
      {"short stride", [&] { return KImageCreate(kpfRgb, 10, 10, 5, 0, 0, &out); }, K_E_ARGUMENT,
       Default(K_E_ARGUMENT), L"stride"},
      {"NULL out", [&] { return KImageCreate(kpfRgb, 10, 10, 0, 0, 0, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"phImage"), L"phImage"},
      {"wrapper without pixels", [&] { return KImageCreateWrapper(kpfRgb, 4, 4, 12, 0, 0, nullptr, 0, &out); },
       K_E_ARGUMENT_NULL, IsNull(L"pPixels"), L"pPixels"},
      // Handles: NULL, then another type.
      {"NULL image", [&] { return KImageGetWidth(nullptr, &value); }, K_E_ARGUMENT_NULL, IsNull(L"hImage"),
       L"hImage"},
      {"stream as image", [&] { return KImageGetWidth(s, &value); }, K_E_ARGUMENT, WrongType(L"hImage"), L"hImage"},
      {"NULL value", [&] { return KImageGetWidth(img, nullptr); }, K_E_ARGUMENT_NULL, IsNull(L"pValue"), L"pValue"},
      {"rotation flags", [&] { return KImageRotate(img, 0x10, &out); }, K_E_ARGUMENT, Default(K_E_ARGUMENT),
       L"flags"},
      // Formats and their saves.
      {"format index", [&] { return KImageFormatGetFormat(9, &format); }, K_E_ARGUMENT_OUT_OF_RANGE,
       Default(K_E_ARGUMENT_OUT_OF_RANGE), L"index"},
      {"select: NULL name", [&] { return KImageFormatSelectByFileNameA(nullptr, 1, &format); }, K_E_ARGUMENT_NULL,
       IsNull(L"szFileName"), L"szFileName"},
      {"select: flags", [&] { return KImageFormatSelectByFileNameW(L"x.png", 9, &format); }, K_E_ARGUMENT,
       Default(K_E_ARGUMENT), L"flags"},
      {"save: NULL image", [&] { return KImageSaveToFileA(nullptr, (dir + "/a.png").c_str(), nullptr); },
       K_E_ARGUMENT_NULL, IsNull(L"hImage"), L"hImage"},
      {"save: stream as image", [&] { return KImageFormatSaveImageToFileA(png, s, (dir + "/a.png").c_str()); },
       K_E_ARGUMENT, WrongType(L"hImage"), L"hImage"},
      {"save: NULL name", [&] { return KImageSaveToFileA(img, nullptr, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"szFileName"), L"szFileName"},
      {"save: TIFF by name", [&] { return KImageSaveToFileA(img, (dir + "/x.tif").c_str(), nullptr); },
       K_E_NOT_SUPPORTED, L"No image format writes \".tif\" files: TIFF is read-only", L"szFileName"},
      {"save: unknown extension", [&] { return KImageSaveToFileW(img, L"x.xyz", nullptr); }, K_E_NOT_SUPPORTED,
       L"No image format writes \".xyz\" files", L"szFileName"},
      {"save: no extension", [&] { return KImageSaveToFileW(img, L"picture", nullptr); }, K_E_NOT_SUPPORTED,
       L"No image format writes files without an extension", L"szFileName"},
      {"save: TIFF descriptor", [&] { return KImageFormatSaveImageToFileA(tiff, img, (dir + "/x.tif").c_str()); },
       K_E_NOT_SUPPORTED, L"The TIFF format is read-only", L"hImageFormat"},
      {"save: TIFF to memory", [&] { return KImageFormatSaveImageToMemory(tiff, img, &buffer, &length); },
       K_E_NOT_SUPPORTED, L"The TIFF format is read-only", L"hImageFormat"},
      {"save: NULL buffer", [&] { return KImageFormatSaveImageToMemory(png, img, nullptr, &length); },
       K_E_ARGUMENT_NULL, IsNull(L"ppBuffer"), L"ppBuffer"},
      {"save: NULL stream", [&] { return KImageFormatSaveImageToStream(png, img, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"hStream"), L"hStream"},
      {"save: no images", [&] { return KImageFormatSaveImagesToMemory(png, 0, two, &buffer, &length); },
       K_E_ARGUMENT_OUT_OF_RANGE, Default(K_E_ARGUMENT_OUT_OF_RANGE), L"count"},
      {"save: two images as PNG", [&] { return KImageFormatSaveImagesToMemory(png, 2, two, &buffer, &length); },
       K_E_NOT_SUPPORTED, L"The PNG format writes one image a file", L"count"},
      {"save: NULL among several", [&] { return KImageFormatSaveImagesToMemory(png, 1, withNull + 1, &buffer,
                                                                               &length); },
       K_E_ARGUMENT, L"arhImages holds a NULL image", L"arhImages"},
      // The format modules' members.
      {"module: NULL stream", [&] { return PngLoadImageFromStream(nullptr, &out); }, K_E_ARGUMENT_NULL,
       IsNull(L"hStream"), L"hStream"},
      {"module: NULL name", [&] { return BmpLoadImageFromFileA(nullptr, &out); }, K_E_ARGUMENT_NULL,
       IsNull(L"szFileName"), L"szFileName"},
      {"module: save NULL image", [&] { return BmpSaveImageToMemory(nullptr, &buffer, &length); }, K_E_ARGUMENT_NULL,
       IsNull(L"hImage"), L"hImage"},
      {"module: save NULL name", [&] { return BmpSaveImageToFileA(img, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"szFileName"), L"szFileName"},
      {"module: save NULL options", [&] { return PngSaveImageToMemoryEx(img, nullptr, &buffer, &length); },
       K_E_ARGUMENT_NULL, IsNull(L"pOptions"), L"pOptions"},
      {"module: NULL info", [&] { return PngLoadImageInfoFromFileA("x.png", 0, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"pInfo"), L"pInfo"},
      {"module: a directory", [&] { return PngLoadImageFromFileA(dir.c_str(), &out); }, K_E_IO, L"Is a directory",
       L""},
      // Image files and loads.
      {"load: unknown extension", [&] { return KImageCreateFromFileA("x.xyz", nullptr, &out); }, K_E_NOT_SUPPORTED,
       L"No image format reads \".xyz\" files", L"szFileName"},
      {"load: NULL format", [&] { return KImageFormatLoadImageFromStream(nullptr, s, &out); }, K_E_ARGUMENT_NULL,
       IsNull(L"hImageFormat"), L"hImageFormat"},
      {"load: image as format", [&] { return KImageFormatLoadImageFromStream(img, s, &out); }, K_E_ARGUMENT,
       WrongType(L"hImageFormat"), L"hImageFormat"},
      {"load: NULL stream", [&] { return KImageFormatLoadImageFromStream(png, nullptr, &out); }, K_E_ARGUMENT_NULL,
       IsNull(L"hStream"), L"hStream"},
      {"load: image as stream", [&] { return KImageFormatLoadImageFromStream(png, img, &out); }, K_E_ARGUMENT,
       WrongType(L"hStream"), L"hStream"},
      {"load: NULL out", [&] { return KImageFormatLoadImageFromStream(png, s, nullptr); }, K_E_ARGUMENT,
       IsNull(L"phImage"), L"phImage"},
      {"open: NULL out", [&] { return KImageFormatOpenFileFromStream(png, s, K_FALSE, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"phImageFile"), L"phImageFile"},
      {"read: NULL file", [&] { return KImageFileReadImage(nullptr, &out); }, K_E_ARGUMENT_NULL,
       IsNull(L"hImageFile"), L"hImageFile"},
      {"read: image as file", [&] { return KImageFileReadImage(img, &out); }, K_E_ARGUMENT, WrongType(L"hImageFile"),
       L"hImageFile"},
      {"load: a directory", [&] { return KImageFormatLoadImageFromFileA(png, dir.c_str(), &out); }, K_E_IO,
       L"Is a directory", L""},
      {"open: a directory", [&] { return KImageFileOpenA((dir + "/.").c_str(), png, &file); }, K_E_IO,
       L"Is a directory", L""},
      {"load: missing file", [&] { return KImageCreateFromFileA(missing.c_str(), nullptr, &out); },
       K_E_FILE_NOT_FOUND, L"No such file or directory", Wide(missing)},
      {"load: missing folder", [&] { return KImageFormatLoadImageFromFileW(png, L"/no such folder/x.png", &out); },
       K_E_FILE_NOT_FOUND, L"No such file or directory", L"/no such folder/x.png"},
  });
  // One check after the table covers the rows that share these variables: a failing call must not
  // leave a handle or a buffer behind, which the caller would have no reason to free.
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, file);
  EXPECT_EQ(nullptr, buffer);
}

// The name literal is split after \x9f because a hex escape takes as many hex digits as follow it,
// and the next letter, e, is one. Joined together, the escape would run on into the letter and no
// longer stand for a single byte.
TEST(ImageMisuse, MissingFilesAreNamedWhateverTheLocale) {
  // UTF-8 names with letters outside ASCII, in the locale of a program that never
  // called setlocale: the record still names the file.
  const std::string missing = KTest::TempDir() + "/Gr\xc3\xbc\xc3\x9f" "e-\xe6\x97\xa5\xe6\x9c\xac.png";
  // The scope object must be alive while the table runs, since the calls have to happen under the
  // "C" locale. The expected names are built under it as well, because Wide is called as the table
  // is set up.
  KTest::LocaleScope classic("C");
  HKImage out = nullptr;
  // The narrow names are passed as bytes, so the lookup reaches the file system and fails with the
  // missing file's name in the record. The wide name has to be turned into bytes first, and the
  // "C" locale has none for its letters. That call stops at the conversion with K_E_FORMAT, before
  // any file is looked for, so its parameter name is empty.
  KTestError::ExpectMisuses({
      {"by name", [&] { return KImageCreateFromFileA(missing.c_str(), nullptr, &out); }, K_E_FILE_NOT_FOUND,
       L"No such file or directory", Wide(missing)},
      {"with a format",
       [&] { return KImageFormatLoadImageFromFileA(Format(K_IMAGE_FORMAT_PNG), missing.c_str(), &out); },
       K_E_FILE_NOT_FOUND, L"No such file or directory", Wide(missing)},
      {"a wide name needs the locale's letters",
       [&] { return KImageCreateFromFileW(L"Gr\u00fc\u00dfe.png", nullptr, &out); }, K_E_FORMAT,
       L"Invalid or incomplete multibyte or wide character", L""},
      {"a file stream", [&] {
         // The stream is local to the lambda because the open is expected to fail, which leaves no
         // handle to close.
         HKStream stream = nullptr;
         return KFileStreamOpenReadA(missing.c_str(), &stream);
       },
       K_E_FILE_NOT_FOUND, L"No such file or directory", Wide(missing)},
  });
}

}  // namespace

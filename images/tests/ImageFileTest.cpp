// Image files: reading single images and pages through the fake modules, closing, the
// first-image loaders, and who owns the stream on every path.
#include <fstream>

#include "FakeFormats.h"
#include "ImageTestUtil.h"
#include "KFileStream.h"
#include "KImageFile.h"
#include "KMemoryStream.h"
#include "TestData.h"

using namespace ImageTest;
using FakeFormats::Record;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Widens char by char without decoding, which is right only for ASCII names; a UTF-8 sequence
// would come out as several characters.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

Image Gray(uint32_t w, uint32_t h, uint32_t seed) {
  HKImage image = nullptr;
  KImageCreate(kpfGrayscale, w, h, 0, 0, 0, &image);
  FillRandom(image, seed);
  return Image(image);
}

// Frees the image file it holds.
struct File {
  // Stays null when an open never fills it in. A copy of a File would free the same handle a
  // second time, so it is used only as a local whose h receives the open's result.
  HKImageFile h = nullptr;
  ~File() { KObjectFree(h); }
};

class ImageFileBound : public FakeFormats::Bound {
 protected:
  std::string folder = KTest::TempDir();
};

TEST_F(ImageFileBound, SingleImageFileGivesOneImageThenTheEnd) {
  Image gray = Gray(4, 3, 1);
  // The open call names no format, so the extension picks the descriptor; upper case shows that
  // the match ignores case.
  const std::string path = folder + "/one.BMP";
  WriteBytes(path, FakeFormats::Encode(gray));
  File file;
  ASSERT_EQ(KImageFileOpenW(Wide(path).c_str(), nullptr, &file.h), K_OK);
  EXPECT_EQ(TypeName(file.h), L"KImageFile");
  HKImageFormat format = nullptr;
  KImageFileGetFormat(file.h, &format);
  EXPECT_EQ(format, Format(K_IMAGE_FORMAT_BMP));
  Image first;
  ASSERT_EQ(KImageFileReadImage(file.h, &first), K_OK);
  EXPECT_EQ(PixelBytes(first), PixelBytes(gray));
  for (int i = 0; i < 3; ++i) {
    // Starts as a non-null value that is never dereferenced, so finding null afterwards proves
    // that the call wrote its output. The end is a success with a null image, and repeating the
    // read does not change that.
    HKImage next = reinterpret_cast<HKImage>(uintptr_t(1));
    ASSERT_EQ(KImageFileReadImage(file.h, &next), K_OK);
    EXPECT_EQ(next, nullptr);
  }
  // Reaching the end does not close the file; only the close below does, and closing twice
  // succeeds both times.
  KBool open = 0;
  KImageFileIsOpen(file.h, &open);
  EXPECT_EQ(open, K_TRUE);
  EXPECT_EQ(KImageFileClose(file.h), K_OK);
  EXPECT_EQ(KImageFileClose(file.h), K_OK);
  KImageFileIsOpen(file.h, &open);
  EXPECT_EQ(open, K_FALSE);
  HKImage after = nullptr;
  EXPECT_EQ(KImageFileReadImage(file.h, &after), K_E_INVALID_OPERATION);
  // The file is closed by now, so this result shows that the null output is noticed before the
  // closed state.
  EXPECT_EQ(KImageFileReadImage(file.h, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFileReadImage(nullptr, &after), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hImageFile is NULL");
}

TEST_F(ImageFileBound, MultiPageFileGivesEveryPageThenTheEnd) {
  // The 2 x 2 and 1 x 4 pages both have four pixels, so it takes different seeds to tell a from c
  // by their pixels.
  Image a = Gray(2, 2, 1), b = Gray(3, 1, 2), c = Gray(1, 4, 3);
  const std::string path = folder + "/pages.Tiff";
  WriteBytes(path, FakeFormats::EncodePages({a, b, c}));
  {
    // The inner block runs File's destructor before the count is checked again: closing alone
    // leaves it at 0, releasing makes it 1.
    File file;
    ASSERT_EQ(KImageFileOpenA(path.c_str(), nullptr, &file.h), K_OK);
    for (HKImage expected : {a.h, b.h, c.h}) {
      Image page;
      ASSERT_EQ(KImageFileReadImage(file.h, &page), K_OK);
      // K_OK alone is also the answer at the end, so the null check is what proves that a page
      // came back.
      ASSERT_NE(page.h, nullptr);
      EXPECT_EQ(PixelBytes(page), PixelBytes(expected));
    }
    HKImage end = reinterpret_cast<HKImage>(uintptr_t(1));
    ASSERT_EQ(KImageFileReadImage(file.h, &end), K_OK);
    EXPECT_EQ(end, nullptr);
    KImageFileClose(file.h);
    EXPECT_EQ(Record().closeFileCalls, 0);  // the state lives until the release
  }
  EXPECT_EQ(Record().closeFileCalls, 1);

  // The first-image loaders read the first page; an empty page file has no first image.
  Image first;
  ASSERT_EQ(KImageFormatLoadImageFromFileA(Format(K_IMAGE_FORMAT_TIFF), path.c_str(), &first), K_OK);
  EXPECT_EQ(PixelBytes(first), PixelBytes(a));
  // With no page to return, a loader fails, while reading an opened file at its end succeeds with
  // null.
  const std::vector<uint8_t> empty = FakeFormats::EncodePages({});
  HKImage none = nullptr;
  EXPECT_EQ(KImageFormatLoadImageFromMemory(Format(K_IMAGE_FORMAT_TIFF), empty.data(), uint32_t(empty.size()), &none),
            K_E_ARGUMENT);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ImageFileBound, WrongModuleFailsOnceThenReportsTheEnd) {
  Image gray = Gray(2, 2, 5);
  const std::vector<uint8_t> pages = FakeFormats::EncodePages({gray});
  File file;
  // The BMP module is handed a page file. The open succeeds and the mismatch only comes to light
  // at the first read, unlike the TIFF module, whose open already fails on bad bytes.
  ASSERT_EQ(KImageFormatOpenFileFromMemory(Format(K_IMAGE_FORMAT_BMP), pages.data(), uint32_t(pages.size()), &file.h),
            K_OK);
  HKImage image = nullptr;
  EXPECT_EQ(KImageFileReadImage(file.h, &image), K_E_FORMAT);
  EXPECT_EQ(LastMessage(), L"not a fake image");
  EXPECT_EQ(image, nullptr);
  // The failed read counts as the file's one image, so a loop that carries on after an error still
  // ends.
  ASSERT_EQ(KImageFileReadImage(file.h, &image), K_OK);
  EXPECT_EQ(image, nullptr);
}

TEST_F(ImageFileBound, NamesWithoutReadableFormat) {
  HKImageFile file = nullptr;
  HKImage image = nullptr;
  // The format is judged first: .gif has none, so the answer is K_E_NOT_SUPPORTED, while .PNG is
  // known and the call goes on to fail with K_E_FILE_NOT_FOUND.
  EXPECT_EQ(KImageFileOpenW(L"picture.gif", nullptr, &file), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KImageCreateFromFileW(L"picture.gif", nullptr, &image), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KImageCreateFromFileW((Wide(folder) + L"/missing.PNG").c_str(), nullptr, &image), K_E_FILE_NOT_FOUND);
  EXPECT_EQ(KImageFileOpenW(nullptr, nullptr, &file), K_E_ARGUMENT_NULL);
  EXPECT_EQ(file, nullptr);
  static const KImageFormatEntries kNothing = {};
  KImageFormatBindEntries(K_IMAGE_FORMAT_JPEG2000, &kNothing);
  EXPECT_EQ(KImageFormatOpenFileW(Format(K_IMAGE_FORMAT_JPEG2000), L"x.jp2", &file), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KImageFormatOpenFileW(Format(K_IMAGE_FORMAT_BMP), L"x.bmp", nullptr), K_E_ARGUMENT_NULL);
}

// Every path that opens over a caller's stream leaves that stream usable and the caller's
// on failure; the file releases a stream it owns exactly once (the sanitizers see the rest).
TEST_F(ImageFileBound, StreamOwnershipOnEveryPath) {
  Image gray = Gray(3, 3, 9);
  const std::vector<uint8_t> single = FakeFormats::Encode(gray);
  const std::vector<uint8_t> bad = {'n', 'o', 'p', 'e', 0, 0, 0, 0};
  HKStream stream = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&stream), K_OK);
  ASSERT_EQ(KStreamWrite(stream, bad.data(), uint32_t(bad.size())), K_OK);
  // Writing left the position at 8, behind the data; the open must start at the first byte.
  KStreamSetPosition(stream, 0);

  HKImageFile file = reinterpret_cast<HKImageFile>(uintptr_t(1));
  // The module's OpenFile fails: the stream stays the caller's, even when offered.
  EXPECT_EQ(KImageFormatOpenFileFromStream(Format(K_IMAGE_FORMAT_TIFF), stream, K_TRUE, &file), K_E_FORMAT);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(LastMessage(), L"not a fake page file");
  // A descriptor that cannot read: refused before anything is made.
  static const KImageFormatEntries kNothing = {};
  KImageFormatBindEntries(K_IMAGE_FORMAT_WSQ, &kNothing);
  EXPECT_EQ(KImageFormatOpenFileFromStream(Format(K_IMAGE_FORMAT_WSQ), stream, K_TRUE, &file), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KImageFormatOpenFileFromStream(nullptr, stream, K_TRUE, &file), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatOpenFileFromStream(Format(0), nullptr, K_TRUE, &file), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatOpenFileFromStream(Format(0), stream, K_TRUE, nullptr), K_E_ARGUMENT_NULL);
  // An image handle posing as a stream is not null, so it is turned down with K_E_ARGUMENT for its
  // object type instead.
  EXPECT_EQ(KImageFormatOpenFileFromStream(Format(0), reinterpret_cast<HKStream>(gray.h), K_TRUE, &file), K_E_ARGUMENT);
  // The calls above that were given this stream offered it with K_TRUE; had a failing one taken
  // it, it would be closed or gone here.
  KBool open = 0;
  ASSERT_EQ(KStreamIsOpen(stream, &open), K_OK);
  EXPECT_EQ(open, K_TRUE);

  // Not owned: closing and releasing the file leave the stream open.
  KStreamSetLength(stream, 0);
  KStreamSetPosition(stream, 0);
  KStreamWrite(stream, single.data(), uint32_t(single.size()));
  KStreamSetPosition(stream, 0);
  ASSERT_EQ(KImageFormatOpenFileFromStream(Format(0), stream, K_FALSE, &file), K_OK);
  KImageFileClose(file);
  KObjectFree(file);
  KStreamIsOpen(stream, &open);
  EXPECT_EQ(open, K_TRUE);
  HKImage none = nullptr;
  EXPECT_EQ(KImageFormatLoadImageFromStream(Format(0), stream, nullptr), K_E_ARGUMENT);
  EXPECT_EQ(KImageFormatLoadImageFromStream(Format(0), nullptr, &none), K_E_ARGUMENT_NULL);

  // Owned: closing the file closes the stream, releasing it releases the stream.
  KStreamSetPosition(stream, 0);
  ASSERT_EQ(KImageFormatOpenFileFromStream(Format(0), stream, K_TRUE, &file), K_OK);
  // Close and release are separate steps so that the stream can be asked in between, while its
  // handle is still valid.
  KImageFileClose(file);
  KStreamIsOpen(stream, &open);
  EXPECT_EQ(open, K_FALSE);
  KObjectFree(file);  // the stream goes with it

  // The memory and file variants make their own stream and release it on every path.
  EXPECT_EQ(KImageFormatOpenFileFromMemory(Format(K_IMAGE_FORMAT_TIFF), bad.data(), uint32_t(bad.size()), &file),
            K_E_FORMAT);
  const std::string path = folder + "/bad.tif";
  WriteBytes(path, bad);
  EXPECT_EQ(KImageFormatOpenFileA(Format(K_IMAGE_FORMAT_TIFF), path.c_str(), &file), K_E_FORMAT);
  EXPECT_EQ(KImageFormatLoadImageFromFileW(Format(K_IMAGE_FORMAT_TIFF), Wide(path).c_str(), &none), K_E_FORMAT);
  EXPECT_EQ(KImageFormatOpenFileFromMemory(Format(0), nullptr, 4, &file), K_E_ARGUMENT_NULL);
  // After the owned case this variable still held the released handle, so null shows that a
  // failing open overwrites it.
  EXPECT_EQ(file, nullptr);
}

}  // namespace

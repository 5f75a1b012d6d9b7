// The load/save family every module gets from the frame, told on BMP and PNG.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FormatTestSupport.h"
#include "KBmp.h"
#include "KFileStream.h"
#include "KPng.h"
#include "KTiff.h"

using namespace FormatTest;

namespace {

// Checks the calls that format modules share by round trips: a patterned image is saved to memory,
// a stream or a file, loaded again and compared as packed rows, so stride padding never affects a
// result. The first tests cover image files, argument errors and caller-owned streams, the next
// ones what a save does to the file it replaces, and the last one the choice of module by file
// name. Holders free images and streams when a test ends early, while image file handles are freed
// by hand. The last error is shared between calls, so it is read straight after the failure it
// describes.
Bytes BmpOf(HKImage image) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(BmpSaveImageToMemory(image, &buffer, &length), K_OK);
  Bytes out((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  return out;
}

// Frees the stream even when a failed ASSERT leaves the test early.
struct StreamHolder {
  HKStream h = nullptr;
  ~StreamHolder() { KObjectFree(h); }
};

HKImageFormat Format(int index) {
  HKImageFormat h = nullptr;
  KImageFormatGetFormat(index, &h);
  return h;
}

TEST(FormatFrame, OneImagePerSingleImageFile) {
  ImageHolder source(PatternImage(kpfRgb, 6, 5));
  Bytes file = BmpOf(source);

  // Image, then nothing.
  HKImageFile hFile = nullptr;
  ASSERT_EQ(KImageFormatOpenFileFromMemory(Format(K_IMAGE_FORMAT_BMP), file.data(), (uint32_t)file.size(), &hFile),
            K_OK);
  ImageHolder first, second;
  ASSERT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, &first), K_OK);
  EXPECT_EQ(ImageRows(first), ImageRows(source));
  // The end of the file is a success with a null image, so a reading loop has to test the handle
  // as well as the result.
  EXPECT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, &second), K_OK);
  EXPECT_EQ(second.h, nullptr);
  // The same variable receives the next opened file, so this handle has to go first.
  KObjectFree(hFile);

  // The header-only read consumes the image too.
  ASSERT_EQ(KImageFormatOpenFileFromMemory(Format(K_IMAGE_FORMAT_BMP), file.data(), (uint32_t)file.size(), &hFile),
            K_OK);
  BmpInfo info;
  KBool read = K_FALSE;
  ASSERT_EQ(BmpImageFileReadImageInfo(hFile, 0, &info, &read), K_OK);
  EXPECT_TRUE(read);
  EXPECT_EQ(info.Width, 6u);
  BmpInfoFree(&info);
  ImageHolder after;
  EXPECT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, &after), K_OK);
  EXPECT_EQ(after.h, nullptr);
  // The record was already freed above. At the end of the file the call still succeeds, and only
  // the flag turning false tells that nothing was read.
  EXPECT_EQ(BmpImageFileReadImageInfo(hFile, 0, &info, &read), K_OK);
  EXPECT_FALSE(read);

  // Closed: -7; a file of another format: -10; null arguments: -11.
  ASSERT_EQ(KImageFileClose(hFile), K_OK);
  // Closing does not replace freeing: the closed handle still answers calls with an error and is
  // released below.
  ImageHolder none;
  EXPECT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, &none), K_E_INVALID_OPERATION);
  KObjectFree(hFile);
  // BMP bytes open without complaint under the PNG format. The mismatch shows only when a module
  // is asked to read from a file that is not its own.
  ASSERT_EQ(KImageFormatOpenFileFromMemory(Format(K_IMAGE_FORMAT_PNG), file.data(), (uint32_t)file.size(), &hFile),
            K_OK);
  EXPECT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, &none), K_E_ARGUMENT);
  EXPECT_EQ(TiffImageFileReadImage(hFile, 0, nullptr, &none), K_E_ARGUMENT);
  // This file also has the wrong format, yet the null code comes back: the null check comes before
  // the format check.
  EXPECT_EQ(BmpImageFileReadImage(hFile, 0, nullptr, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(BmpImageFileReadImage(nullptr, 0, nullptr, &none), K_E_ARGUMENT_NULL);
  KObjectFree(hFile);
}

TEST(FormatFrame, ArgumentChecksInOrderWithDefaultMessages) {
  ImageHolder image(PatternImage(kpfRgb, 2, 2));
  BmpOptions options{K_BMP_WRITE_24, K_TRUE};
  uint32_t length = 0;
  void* buffer = nullptr;
  // The calls run while the array is being filled, so the loop below sees only their stored result
  // codes.
  struct Case {
    const char* name;
    KResult result;
    KResult expected;
  } cases[] = {
      {"memory save: buffer before image", BmpSaveImageToMemoryEx(nullptr, &options, nullptr, &length),
       K_E_ARGUMENT_NULL},
      {"stream save: stream before image", BmpSaveImageToStreamEx(image, &options, nullptr), K_E_ARGUMENT_NULL},
      {"save without options: the preset's code", BmpSaveImageToMemory(nullptr, &buffer, &length), K_E_ARGUMENT_NULL},
      {"stream load", BmpLoadImageFromStream(nullptr, nullptr), K_E_ARGUMENT_NULL},
      {"memory load of nothing", BmpLoadImageFromMemory(nullptr, 10, nullptr), K_E_ARGUMENT_NULL},
      {"options refused by the check", PngSaveImageToMemoryEx(image, nullptr, &buffer, &length), K_E_ARGUMENT_NULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.name;
  }
  // The module's own failures: default text, no parameter name.
  Bytes junk = {'B', 'A', 0, 0};
  ImageHolder none;
  EXPECT_EQ(BmpLoadImageFromMemory(junk.data(), (uint32_t)junk.size(), &none), K_E_FORMAT);
  HKError e = KErrorGetLast();
  EXPECT_EQ(KErrorGetCode(e), K_E_FORMAT);
  EXPECT_EQ(KErrorGetParamNameW(e, nullptr), 0);
  // Neither message call takes a buffer size, so each text with its terminator must fit in 128
  // characters.
  wchar_t message[128], expected[128];
  KErrorGetMessageW(e, message);
  KErrorGetDefaultMessageW(K_E_FORMAT, expected);
  EXPECT_STREQ(message, expected);
  // A missing file: the stream constructor's failure, unchanged.
  EXPECT_EQ(PngLoadImageFromFileA(Temp("missing.png").c_str(), &none), K_E_FILE_NOT_FOUND);
}

// Writes a BMP and then a PNG into one stream and reads them back in that order.
TEST(FormatFrame, CallersStreamsStayOpenAndPositioned) {
  ImageHolder a(PatternImage(kpfGrayscale, 4, 4, 2)), b(PatternImage(kpfRgb, 5, 3, 1));
  StreamHolder stream;
  ASSERT_EQ(KMemoryStreamCreate(&stream.h), K_OK);
  ASSERT_EQ(BmpSaveImageToStream(a, stream.h), K_OK);
  int64_t afterFirst = 0;
  KStreamGetPosition(stream.h, &afterFirst);
  ASSERT_EQ(PngSaveImageToStreamWithCompressionLevel(b, 3, stream.h), K_OK);
  ASSERT_EQ(KStreamSetPosition(stream.h, 0), K_OK);

  // The header-only read with no record reads nothing.
  EXPECT_EQ(BmpLoadImageInfoFromStream(stream.h, 0, nullptr), K_E_ARGUMENT_NULL);
  // Starts at -1 so that a query which sets nothing cannot pass for position 0.
  int64_t position = -1;
  KStreamGetPosition(stream.h, &position);
  EXPECT_EQ(position, 0);

  ImageHolder first, second;
  ASSERT_EQ(BmpLoadImageFromStream(stream.h, &first), K_OK);
  KStreamGetPosition(stream.h, &position);
  // The BMP reader must stop exactly where its file ends, or the PNG reader would not start on its
  // signature.
  EXPECT_EQ(position, afterFirst);
  ASSERT_EQ(PngLoadImageFromStream(stream.h, &second), K_OK);
  // The gray image may come back from BMP in another pixel format, so it is converted before
  // comparing; the PNG rows are compared as loaded.
  EXPECT_EQ(PixelsAs(first, kpfGrayscale), ImageRows(a));
  EXPECT_EQ(ImageRows(second), ImageRows(b));
  KBool open = K_FALSE;
  EXPECT_EQ(KStreamIsOpen(stream.h, &open), K_OK);
  EXPECT_TRUE(open);
}

// Names come in directory order, unsorted, which is enough for callers expecting a single name. A
// folder that cannot be opened gives an empty list and so fails their comparison.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      // Hidden names count: the temporary files of a save are hidden.
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(FormatFrame, AFailedSaveKeepsTheOldFile) {
  std::string folder = KTest::TempDir();
  std::string path = folder + "/kept.png";
  WriteFile(path, Bytes{'o', 'l', 'd'});
  ImageHolder image(PatternImage(kpfRgb, 8, 8));

  // zlib refuses level 42 once the encoder is writing: the old file stays, nothing is left over.
  EXPECT_EQ(PngSaveImageToFileWithCompressionLevelA(image, 42, path.c_str()), K_E_FAILED);
  EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.png"});

  // A save that succeeds replaces it, through the wide name as well.
  std::wstring wide(path.begin(), path.end());
  // The BMP module writes to a name ending in .png: a module's own save ignores the extension.
  // Widening the path char by char is right for ASCII only.
  ASSERT_EQ(BmpSaveImageToFileW(image, wide.c_str()), K_OK);
  ImageHolder back;
  ASSERT_EQ(BmpLoadImageFromFileW(wide.c_str(), &back), K_OK);
  EXPECT_EQ(ImageRows(back), ImageRows(image));
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.png"});

  // A folder that does not exist: the file stream's failure.
  EXPECT_LT(BmpSaveImageToFileA(image, (folder + "/no/such/dir/x.bmp").c_str()), 0);
}

// The longest name the folder allows saves, and the temporary file leaves no trace.
TEST(FormatFrame, SavesUnderTheLongestLegalName) {
  std::string folder = KTest::TempDir() + "/long-names";
  mkdir(folder.c_str(), 0755);
  // The limit belongs to the file system, so it is asked of the folder itself. With 255, the leaf
  // is 251 letters plus the 4 of ".bmp".
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 when there is no limit or on failure; this stops the test before the
  // subtraction below could wrap to a huge length.
  ASSERT_GT(longest, 8);
  const std::string leaf = std::string((size_t)longest - 4, 'n') + ".bmp";
  const std::string path = folder + "/" + leaf;
  ImageHolder image(PatternImage(kpfRgb, 4, 3));
  // A temporary name made by adding to the full leaf would pass the limit and fail here.
  ASSERT_EQ(BmpSaveImageToFileA(image, path.c_str()), K_OK);
  ASSERT_EQ(BmpSaveImageToFileA(image, path.c_str()), K_OK);  // replacing it as well
  ImageHolder back;
  ASSERT_EQ(BmpLoadImageFromFileA(path.c_str(), &back), K_OK);
  EXPECT_EQ(ImageRows(back), ImageRows(image));
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{leaf});
  unlink(path.c_str());
}

// A replaced file keeps its owner, group and permissions where the process may set
// them; run as root, any owner can be kept.
TEST(FormatFrame, ReplacedFilesKeepOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only a privileged process can give a file another owner";
  std::string path = KTest::TempDir() + "/owned.bmp";
  ImageHolder image(PatternImage(kpfRgb, 4, 3));
  ASSERT_EQ(BmpSaveImageToFileA(image, path.c_str()), K_OK);
  // Owner and group differ from each other, so swapping them would show. The numbers need no
  // matching accounts.
  ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
  // A new file under the common umask 022 would get 0644, so 0640 shows that the mode was carried
  // over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(BmpSaveImageToFileA(image, path.c_str()), K_OK);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  unlink(path.c_str());
}

}  // namespace

namespace {

TEST(FormatRegistry, FilesByNameGoThroughTheModules) {
  ImageHolder image(PatternImage(kpfRgba, 7, 5));
  // The names also cover an upper-case extension and .dib as a second one for BMP.
  struct Case {
    const char* name;
    KPixelFormat read;
  } cases[] = {{"through.BMP", kpfRgba}, {"through.png", kpfRgba}, {"through.dib", kpfRgba}};
  for (const Case& c : cases) {
    std::string path = Temp(c.name);
    ASSERT_EQ(KImageSaveToFileA(image, path.c_str(), nullptr), K_OK) << c.name;
    ImageHolder back;
    ASSERT_EQ(KImageCreateFromFileA(path.c_str(), nullptr, &back), K_OK) << c.name;
    // Checked before the rows, whose byte length depends on the pixel format.
    EXPECT_EQ(back->PixelFormat, c.read) << c.name;
    EXPECT_EQ(ImageRows(back), ImageRows(image)) << c.name;
  }
  // TIFF reads through the registry but cannot be written.
  EXPECT_EQ(KImageSaveToFileA(image, Temp("no.tif").c_str(), nullptr), K_E_NOT_SUPPORTED);
  TiffBuilder b;
  // The pixels go in before the directory because tag 273 needs their offset. They follow the
  // 8-byte header, so the offset is 8, and the directory starts at 14.
  uint32_t at = b.Data(Bytes{1, 2, 3, 4, 5, 6});
  // A 3 x 2 image of 8-bit gray. Samples per pixel, rows per strip and strip byte count are left
  // out, so the reader has to manage without them.
  b.Directory({b.Long(256, {3}), b.Long(257, {2}), b.Short(258, {8}), b.Short(262, {1}), b.Long(273, {at})});
  WriteFile(Temp("gray.TIFF"), b.File());
  ImageHolder gray;
  ASSERT_EQ(KImageCreateFromFileA(Temp("gray.TIFF").c_str(), nullptr, &gray), K_OK);
  EXPECT_EQ(ImageRows(gray), (Bytes{1, 2, 3, 4, 5, 6}));
}

}  // namespace

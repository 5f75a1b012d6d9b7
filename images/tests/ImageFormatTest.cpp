// The format registry: descriptors, capabilities, the choice of a format by file name,
// and writing through the fake modules to files, streams and memory.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "FakeFormats.h"
#include "KBmp.h"
#include "KImageFile.h"
#include "ImageTestUtil.h"
#include "KFileStream.h"
#include "KMemoryStream.h"
#include "KPng.h"
#include "KString.h"
#include "RegistryInternal.h"
#include "TestData.h"

using namespace ImageTest;
using FakeFormats::Record;

namespace {

struct Row7 {
  const wchar_t* name;
  const wchar_t* extension;
  const wchar_t* filter;
};
const Row7 kRegistry[K_IMAGE_FORMAT_COUNT] = {
    {L"BMP", L"bmp", L"*.bmp;*.dib"},
    {L"TIFF", L"tif", L"*.tif;*.tiff"},
    {L"JPEG", L"jpg", L"*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl"},
    {L"PNG", L"png", L"*.png"},
    {L"WSQ", L"wsq", L"*.wsq"},
    {L"NIST IHead", L"pct", L"*.pct"},
    {L"JPEG 2000", L"jp2", L"*.jp2"},
};

std::wstring Wide(const std::string& s) {
  KChar* w = nullptr;
  KStringDuplicateUtf8ToW(s.c_str(), &w);
  std::wstring out = w ? w : L"";
  KFree(w);
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

Image MakeGray(uint32_t w, uint32_t h, uint32_t seed) {
  HKImage image = nullptr;
  KImageCreate(kpfGrayscale, w, h, 0, 0, 0, &image);
  FillRandom(image, seed);
  return Image(image);
}

TEST(ImageFormatRegistry, SevenDescriptorsInIndexOrder) {
  int32_t count = 0;
  ASSERT_EQ(KImageFormatGetFormatCount(&count), K_OK);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(KImageFormatGetFormatCount(nullptr), K_E_ARGUMENT_NULL);
  KResult (*getters[7])(HKImageFormat*) = {KImageFormatGetBmp,  KImageFormatGetTiff,  KImageFormatGetJpeg,
                                           KImageFormatGetPng,  KImageFormatGetWsq,   KImageFormatGetIHead,
                                           KImageFormatGetJpeg2000};
  for (int i = 0; i < 7; ++i) {
    HKImageFormat byIndex = nullptr, byName = nullptr;
    ASSERT_EQ(KImageFormatGetFormat(i, &byIndex), K_OK);
    ASSERT_EQ(getters[i](&byName), K_OK);
    EXPECT_EQ(byIndex, byName);
    EXPECT_EQ(TypeName(byIndex), L"KImageFormat");
    HKObject owner = nullptr;
    KObjectGetOwner(byIndex, &owner);
    EXPECT_EQ(owner, byIndex);
    KObjectFree(byIndex);  // ignored: descriptors own themselves

    KChar text[64];
    EXPECT_EQ(KImageFormatGetNameW(byIndex, nullptr), KResult(wcslen(kRegistry[i].name)));
    EXPECT_EQ(KImageFormatGetNameW(byIndex, text), KResult(wcslen(kRegistry[i].name)));
    EXPECT_STREQ(text, kRegistry[i].name);
    KImageFormatGetDefaultExtensionW(byIndex, text);
    EXPECT_STREQ(text, kRegistry[i].extension);
    KImageFormatGetFileFilterW(byIndex, text);
    EXPECT_STREQ(text, kRegistry[i].filter);
    char narrow[64];
    EXPECT_EQ(KImageFormatGetFileFilterA(byIndex, narrow), KResult(wcslen(kRegistry[i].filter)));
    EXPECT_EQ(Wide(narrow), kRegistry[i].filter);
    KImageFormatGetNameA(byIndex, narrow);
    EXPECT_EQ(Wide(narrow), kRegistry[i].name);
  }
  HKImageFormat h = nullptr;
  EXPECT_EQ(KImageFormatGetFormat(7, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageFormatGetFormat(7, nullptr), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageFormatGetFormat(-1, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageFormatGetFormat(6, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatGetBmp(nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatGetNameW(nullptr, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hImageFormat is NULL");
}

// A descriptor whose entries are cleared can do nothing, and says so.
class ImageFormatCleared : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeFormats::SaveEntries(saved_);
    for (int i = 0; i < K_IMAGE_FORMAT_COUNT; ++i) KImageFormatBindEntries(i, nullptr);
  }
  void TearDown() override { FakeFormats::RestoreEntries(saved_); }

 private:
  FakeFormats::SavedEntries saved_ = {};
};

TEST_F(ImageFormatCleared, EmptyDescriptorsRefuse) {
  HKImageFormat f = nullptr;
  KImageFormatGetPng(&f);
  KBool b = 1;
  KImageFormatCanRead(f, &b);
  EXPECT_EQ(b, K_FALSE);
  KImageFormatSelectByFileNameW(L"a.png", K_IMAGE_FORMAT_SELECT_READ, &f);
  EXPECT_EQ(f, nullptr);
  Image image = MakeGray(2, 2, 1);
  void* buffer = nullptr;
  uint32_t length = 0;
  KImageFormatGetPng(&f);
  EXPECT_EQ(KImageFormatSaveImageToMemory(f, image, &buffer, &length), K_E_NOT_SUPPORTED);
  HKImage loaded = nullptr;
  EXPECT_EQ(KImageCreateFromFileW(L"a.png", nullptr, &loaded), K_E_NOT_SUPPORTED);
}

class ImageFormatBound : public FakeFormats::Bound {};

TEST_F(ImageFormatBound, CapabilitiesFollowTheEntries) {
  for (int i = 0; i < 7; ++i) {
    KBool read = 0, write = 0, multiple = 1;
    ASSERT_EQ(KImageFormatCanRead(Format(i), &read), K_OK);
    KImageFormatCanWrite(Format(i), &write);
    KImageFormatCanWriteMultiple(Format(i), &multiple);
    EXPECT_EQ(read, K_TRUE);
    EXPECT_EQ(write, i == K_IMAGE_FORMAT_TIFF ? K_FALSE : K_TRUE) << i;
    EXPECT_EQ(multiple, K_FALSE);
  }
  KBool b;
  EXPECT_EQ(KImageFormatCanRead(Format(0), nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");
  EXPECT_EQ(KImageFormatCanRead(reinterpret_cast<HKImageFormat>(MakeGray(1, 1, 1).h), &b), K_E_ARGUMENT);
}

TEST_F(ImageFormatBound, SelectionByFileName) {
  struct Case {
    const wchar_t* name;
    uint32_t flags;
    int expected;  // index, -1 for none
  } cases[] = {
      {L"scan.TIF", 1, 1},        {L"scan.tiff", 1, 1},     {L"photo.jpeg", 1, 2},   {L"x.jpl", 1, 2},
      {L"pic.dib", 1, 0},         {L"f.jp2", 1, 6},         {L"bmp", 1, -1},         {L".bmp", 1, 0},
      {L"a.tar.bmp", 1, 0},       {L"/dir.png/name.PcT", 3, 5}, {L"PHOTO.JPG", 3, 2}, {L"scan.tif", 2, -1},
      {L"scan.tif", 3, -1},       {L"image.webp", 1, -1},   {L"", 1, -1},            {L"x.WSQ", 2, 4},
  };
  for (const auto& c : cases) {
    HKImageFormat h = reinterpret_cast<HKImageFormat>(uintptr_t(1));
    ASSERT_EQ(KImageFormatSelectByFileNameW(c.name, c.flags, &h), K_OK) << c.name;
    EXPECT_EQ(h, c.expected < 0 ? nullptr : Format(c.expected)) << c.name << " flags " << c.flags;
  }
  HKImageFormat h = nullptr;
  EXPECT_EQ(KImageFormatSelectByFileNameW(L"scan.tif", 0, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageFormatSelectByFileNameW(L"scan.tif", 4, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageFormatSelectByFileNameW(nullptr, 1, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatSelectByFileNameW(L"a.bmp", 1, nullptr), K_E_ARGUMENT_NULL);
  ASSERT_EQ(KImageFormatSelectByFileNameA("gr\xc3\xbc\xc3\x9f.JPE", 1, &h), K_OK);
  EXPECT_EQ(h, Format(K_IMAGE_FORMAT_JPEG));
}

TEST(ImageFormatExtension, FromTheLastDotAfterTheLastSeparator) {
  struct Case {
    const char* name;
    const wchar_t* expected;  // NULL for none
  } cases[] = {{"dir.d/name", nullptr}, {"name.", L"."},        {"a.b.c", L".c"}, {"C:x", nullptr},
               {"C:x.Png", L".Png"},    {"back\\sl.ash", L".ash"}, {"", nullptr},  {"noext", nullptr},
               {"\xc3\xa4.\xc3\xa9", L".\u00e9"}};
  for (const auto& c : cases) {
    KChar* ext = reinterpret_cast<KChar*>(uintptr_t(1));
    std::wstring wide = Wide(c.name);
    ASSERT_EQ(Kestrel::Images::FileNameGetExtensionW(wide.c_str(), &ext), K_OK) << c.name;
    if (c.expected) {
      EXPECT_STREQ(ext, c.expected) << c.name;
    } else {
      EXPECT_EQ(ext, nullptr) << c.name;
    }
    KFree(ext);
    ext = reinterpret_cast<KChar*>(uintptr_t(1));
    ASSERT_EQ(Kestrel::Images::FileNameGetExtensionA(c.name, &ext), K_OK) << c.name;
    if (c.expected) {
      EXPECT_STREQ(ext, c.expected) << c.name;
    } else {
      EXPECT_EQ(ext, nullptr) << c.name;
    }
    KFree(ext);
  }
  EXPECT_EQ(Kestrel::Images::FileNameGetExtensionW(L"a.b", nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"pSzExt is NULL");
  KChar* ext = nullptr;
  EXPECT_EQ(Kestrel::Images::FileNameGetExtensionW(nullptr, &ext), K_E_ARGUMENT_NULL);
}

TEST_F(ImageFormatBound, WriteChecks) {
  Image gray = MakeGray(3, 2, 1);
  HKImage images[2] = {gray, gray};
  void* buffer = nullptr;
  uint32_t length = 0;
  const std::string folder = KTest::TempDir();
  const std::wstring file = Wide(folder + "/many.bmp");
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(KImageFormatSaveImagesToFileW(Format(i), 2, images, file.c_str()), K_E_NOT_SUPPORTED) << i;
    EXPECT_EQ(KImageFormatSaveImagesToMemory(Format(i), 0, images, &buffer, &length), K_E_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(KImageFormatSaveImagesToMemory(Format(i), 1, nullptr, &buffer, &length), K_E_ARGUMENT_NULL);
  }
  EXPECT_TRUE(FolderEntries(folder).empty());
  EXPECT_EQ(KImageFormatSaveImageToMemory(Format(0), nullptr, &buffer, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatSaveImageToMemory(Format(0), nullptr, nullptr, &length), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatSaveImageToMemory(Format(0), nullptr, &buffer, &length), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageFormatSaveImageToMemory(Format(K_IMAGE_FORMAT_TIFF), gray, &buffer, &length), K_E_NOT_SUPPORTED);
  Image rgba;
  KImageCreate(kpfRgba, 2, 2, 0, 0, 0, &rgba);
  EXPECT_EQ(KImageFormatSaveImageToMemory(Format(0), rgba, &buffer, &length), K_E_ARGUMENT);  // module says no
  HKImage withNull[2] = {gray, nullptr};
  EXPECT_EQ(KImageFormatSaveImagesToStream(Format(0), 1, withNull + 1, nullptr), K_E_ARGUMENT_NULL);
  HKStream stream = nullptr;
  KMemoryStreamCreate(&stream);
  EXPECT_EQ(KImageFormatSaveImagesToStream(Format(0), 1, withNull + 1, stream), K_E_ARGUMENT);
  EXPECT_EQ(KImageFormatSaveImageToStream(Format(0), gray, nullptr), K_E_ARGUMENT_NULL);
  KObjectFree(stream);
  EXPECT_EQ(KImageSaveToFileW(gray, Wide(folder + "/scan.tif").c_str(), nullptr), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KImageSaveToFileW(gray, Wide(folder + "/scan.xyz").c_str(), nullptr), K_E_NOT_SUPPORTED);
  EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(ImageFormatBound, SaveAndLoadThroughMemoryStreamAndFile) {
  Image gray = MakeGray(5, 3, 2);
  const std::vector<uint8_t> encoded = FakeFormats::Encode(gray);

  void* buffer = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KImageFormatSaveImageToMemory(Format(K_IMAGE_FORMAT_PNG), gray, &buffer, &length), K_OK);
  EXPECT_EQ(Record().lastIndex, K_IMAGE_FORMAT_PNG);
  EXPECT_EQ(Record().lastExtension, L"<null>");
  ASSERT_EQ(length, encoded.size());
  EXPECT_EQ(memcmp(buffer, encoded.data(), length), 0);
  Image fromMemory;
  ASSERT_EQ(KImageFormatLoadImageFromMemory(Format(K_IMAGE_FORMAT_PNG), buffer, length, &fromMemory), K_OK);
  EXPECT_EQ(PixelBytes(fromMemory), PixelBytes(gray));
  KFree(buffer);

  HKStream stream = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&stream), K_OK);
  KStreamWrite(stream, "xy", 2);
  ASSERT_EQ(KImageFormatSaveImageToStream(Format(K_IMAGE_FORMAT_WSQ), gray, stream), K_OK);
  HKImage images[1] = {gray};
  ASSERT_EQ(KImageFormatSaveImagesToStream(Format(K_IMAGE_FORMAT_WSQ), 1, images, stream), K_OK);
  int64_t end = 0;
  KStreamGetPosition(stream, &end);
  EXPECT_EQ(end, int64_t(2 + 2 * encoded.size()));
  KStreamSetPosition(stream, 2);
  Image first, second;
  ASSERT_EQ(KImageFormatLoadImageFromStream(Format(K_IMAGE_FORMAT_WSQ), stream, &first), K_OK);
  int64_t position = 0;
  KStreamGetPosition(stream, &position);
  EXPECT_EQ(position, int64_t(2 + encoded.size()));  // the caller's stream stays open after the image
  ASSERT_EQ(KImageFormatLoadImageFromStream(Format(K_IMAGE_FORMAT_WSQ), stream, &second), K_OK);
  EXPECT_EQ(PixelBytes(second), PixelBytes(gray));
  HKImage none = nullptr;
  EXPECT_EQ(KImageFormatLoadImageFromStream(Format(K_IMAGE_FORMAT_WSQ), stream, &none), K_E_END_OF_STREAM);
  KObjectFree(stream);

  const std::string folder = KTest::TempDir();
  const std::string path = folder + "/FACE.Pct";
  ASSERT_EQ(KImageSaveToFileA(gray, path.c_str(), nullptr), K_OK);
  EXPECT_EQ(Record().lastIndex, K_IMAGE_FORMAT_IHEAD);
  EXPECT_EQ(Record().lastExtension, L".Pct");
  EXPECT_EQ(ReadFile(path), encoded);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // the mode of a new file
  Image fromFile;
  ASSERT_EQ(KImageCreateFromFileW(Wide(path).c_str(), nullptr, &fromFile), K_OK);
  EXPECT_EQ(PixelBytes(fromFile), PixelBytes(gray));
  ASSERT_EQ(KImageFormatSaveImagesToFileW(Format(K_IMAGE_FORMAT_BMP), 1, images, Wide(folder + "/one.jpl").c_str()),
            K_OK);
  EXPECT_EQ(Record().lastExtension, L".jpl");
  EXPECT_EQ(FolderEntries(folder).size(), 2u);
}

// A failed save keeps the file that was there, its mode, and leaves no temporary behind.
TEST_F(ImageFormatBound, FailedSaveKeepsTheOldFile) {
  const std::string folder = KTest::TempDir();
  const std::string path = folder + "/keep.bmp";
  Image good = MakeGray(4, 2, 3), failing = MakeGray(13, 2, 4), other = MakeGray(6, 1, 5);
  ASSERT_EQ(KImageSaveToFileA(good, path.c_str(), nullptr), K_OK);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::vector<uint8_t> before = ReadFile(path);
  EXPECT_EQ(KImageSaveToFileA(failing, path.c_str(), nullptr), K_E_IO);
  EXPECT_EQ(LastMessage(), L"fake encoder failed");
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"keep.bmp"});

  // A save that succeeds replaces the content and keeps the permission bits; a link to
  // the file stays a link.
  const std::string link = folder + "/link.bmp";
  ASSERT_EQ(symlink("keep.bmp", link.c_str()), 0);
  ASSERT_EQ(KImageSaveToFileW(other, Wide(link).c_str(), nullptr), K_OK);
  EXPECT_EQ(ReadFile(path), FakeFormats::Encode(other));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderEntries(folder).size(), 2u);

  // A folder that does not exist: the open fails with the file-system error.
  EXPECT_EQ(KImageSaveToFileA(good, (folder + "/missing/x.bmp").c_str(), nullptr), K_E_FILE_NOT_FOUND);
}

// A link to a name that does not exist yet stays a link: the save makes the file
// where it points, as creating a file through a link does.
TEST_F(ImageFormatBound, SaveThroughADanglingLinkMakesItsDestination) {
  const std::string folder = KTest::TempDir();
  const std::string link = folder + "/dangling.bmp";
  ASSERT_EQ(symlink("made.bmp", link.c_str()), 0);
  Image image = MakeGray(4, 2, 3);
  ASSERT_EQ(KImageSaveToFileA(image, link.c_str(), nullptr), K_OK);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((folder + "/made.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(folder + "/made.bmp"), FakeFormats::Encode(image));
}

}  // namespace

// A link whose destination cannot be known is refused and left as it was: the save
// would otherwise put a regular file in the link's place.
TEST_F(ImageFormatBound, SaveThroughALinkLoopIsRefusedAndKeepsTheLink) {
  const std::string folder = KTest::TempDir();
  ASSERT_EQ(symlink("self.bmp", (folder + "/self.bmp").c_str()), 0);
  ASSERT_EQ(symlink("pong.bmp", (folder + "/ping.bmp").c_str()), 0);
  ASSERT_EQ(symlink("ping.bmp", (folder + "/pong.bmp").c_str()), 0);
  ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
  const std::vector<std::string> before = FolderEntries(folder);
  Image image = MakeGray(4, 2, 3);
  for (const char* name : {"self.bmp", "ping.bmp", "loop/inside.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    EXPECT_EQ(KImageSaveToFileA(image, path.c_str(), nullptr), K_E_SYS);
    EXPECT_EQ(LastMessage(), L"The file name leads through too many symbolic links");
    EXPECT_EQ(LastParam(), L"szFileName");
    EXPECT_EQ(KImageFormatSaveImageToFileW(Format(K_IMAGE_FORMAT_BMP), image, Wide(path).c_str()), K_E_SYS);
  }
  EXPECT_EQ(FolderEntries(folder), before);
  struct stat st;
  for (const char* link : {"self.bmp", "ping.bmp", "pong.bmp", "loop"}) {
    ASSERT_EQ(lstat((folder + "/" + link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
}

// A narrow name is bytes: one that is not UTF-8 is chosen by its extension, saved and
// loaded like any other; an extension that is not UTF-8 names no format of its own.
TEST_F(ImageFormatBound, NarrowNamesAreBytesWhetherOrNotTheyAreUtf8) {
  const std::string folder = KTest::TempDir();
  const std::string name = folder + "/x\xff.bmp";
  Image image = MakeGray(4, 2, 3);
  HKImage images[] = {image};
  const HKImageFormat bmp = Format(K_IMAGE_FORMAT_BMP);
  HKImageFormat chosen = nullptr;
  ASSERT_EQ(KImageFormatSelectByFileNameA(name.c_str(), K_IMAGE_FORMAT_SELECT_WRITE, &chosen), K_OK);
  EXPECT_EQ(chosen, bmp);
  const struct {
    const char* how;
    std::function<KResult()> save;
  } saves[] = {
      {"format chosen by the name", [&] { return KImageSaveToFileA(image, name.c_str(), nullptr); }},
      {"format given", [&] { return KImageFormatSaveImageToFileA(bmp, image, name.c_str()); }},
      {"several images", [&] { return KImageFormatSaveImagesToFileA(bmp, 1, images, name.c_str()); }},
  };
  for (const auto& s : saves) {
    SCOPED_TRACE(s.how);
    unlink(name.c_str());
    ASSERT_EQ(s.save(), K_OK) << LastMessage();
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"x\xff.bmp"});
    EXPECT_EQ(ReadFile(name), FakeFormats::Encode(image));
    Image loaded;
    ASSERT_EQ(KImageCreateFromFileA(name.c_str(), nullptr, &loaded), K_OK);
    EXPECT_EQ(PixelBytes(loaded), PixelBytes(image));
  }

  const std::string odd = folder + "/y.bm\xff";
  EXPECT_EQ(KImageSaveToFileA(image, odd.c_str(), nullptr), K_E_NOT_SUPPORTED);
  EXPECT_EQ(LastMessage(), L"No image format writes \".bm\ufffd\" files");
  EXPECT_EQ(LastParam(), L"szFileName");
  ASSERT_EQ(KImageFormatSaveImageToFileA(bmp, image, odd.c_str()), K_OK) << LastMessage();
  EXPECT_EQ(Record().lastExtension, L".bm\ufffd");
}

namespace {

// What stands at a name, by lstat: the node itself, not what a link leads to.
struct NodeState {
  ino_t inode = 0;
  mode_t type = 0;
  dev_t device = 0;
  bool operator==(const NodeState& o) const { return inode == o.inode && type == o.type && device == o.device; }
};
NodeState StateOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return NodeState{};
  return NodeState{st.st_ino, st.st_mode & S_IFMT, st.st_rdev};
}

using FileSave = std::function<KResult(HKImage, const std::string&)>;
struct SaveEntry {
  const char* name;
  FileSave save;
};

// Every way a caller saves to a file name: the registry's narrow and wide entries, for
// one image and several, and a format module's own (which write a real format).
std::vector<SaveEntry> EverySaveEntry(HKImageFormat bmp) {
  return {
      {"KImageSaveToFileA", [](HKImage i, const std::string& p) { return KImageSaveToFileA(i, p.c_str(), nullptr); }},
      {"KImageSaveToFileW",
       [](HKImage i, const std::string& p) { return KImageSaveToFileW(i, Wide(p).c_str(), nullptr); }},
      {"KImageFormatSaveImageToFileA",
       [bmp](HKImage i, const std::string& p) { return KImageFormatSaveImageToFileA(bmp, i, p.c_str()); }},
      {"KImageFormatSaveImagesToFileA",
       [bmp](HKImage i, const std::string& p) { return KImageFormatSaveImagesToFileA(bmp, 1, &i, p.c_str()); }},
      {"KImageFormatSaveImagesToFileW",
       [bmp](HKImage i, const std::string& p) { return KImageFormatSaveImagesToFileW(bmp, 1, &i, Wide(p).c_str()); }},
      {"BmpSaveImageToFileA", [](HKImage i, const std::string& p) { return BmpSaveImageToFileA(i, p.c_str()); }},
      {"PngSaveImageToFileExW",
       [](HKImage i, const std::string& p) {
         PngOptions options;
         const KResult r = PngGetDefaultOptions(i, &options);
         return r < 0 ? r : PngSaveImageToFileExW(i, &options, Wide(p).c_str());
       }},
  };
}

// A save never puts a regular file in the place of a FIFO or a device, named directly
// or through links: a program reading the FIFO would wait for ever, and a link to
// /dev/null would take /dev/null from the whole system. The node stays as it was and
// the refusal names the cause; nothing opens the FIFO, which would block. A dangling
// link still gets the file made where it points.
TEST_F(ImageFormatBound, SaveOntoAFifoOrADeviceIsRefusedAndKeepsTheNode) {
  const std::string folder = KTest::TempDir();
  auto at = [&](const char* name) { return folder + "/" + name; };
  ASSERT_EQ(mkfifo(at("pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("pipe.bmp", at("to-pipe.bmp").c_str()), 0);
  ASSERT_EQ(symlink("made.bmp", at("dangling.bmp").c_str()), 0);
  struct Case {
    const char* name;  // what the save is given
    const char* node;  // what must stay as it was, or what the save makes
    bool refused;
  };
  std::vector<Case> cases = {
      {"pipe.bmp", "pipe.bmp", true}, {"to-pipe.bmp", "pipe.bmp", true}, {"dangling.bmp", "made.bmp", false}};
  // Device nodes need the privilege that makes a link to /dev/null dangerous.
  const bool devices = mknod(at("node").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (devices) {
    ASSERT_EQ(mknod(at("device.bmp").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(symlink("node", at("discard.bmp").c_str()), 0);
    ASSERT_EQ(symlink("discard.bmp", at("chain.bmp").c_str()), 0);
    cases.insert(cases.end(),
                 {{"device.bmp", "device.bmp", true}, {"discard.bmp", "node", true}, {"chain.bmp", "node", true}});
  }
  std::vector<std::string> entries = FolderEntries(folder);
  std::sort(entries.begin(), entries.end());
  std::vector<NodeState> before;
  for (const Case& c : cases) before.push_back(StateOf(at(c.node)));

  Image image = MakeGray(4, 2, 3);
  for (const SaveEntry& entry : EverySaveEntry(Format(K_IMAGE_FORMAT_BMP))) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(std::string(entry.name) + " " + c.name);
      if (!c.refused) {
        EXPECT_EQ(entry.save(image, at(c.name)), K_OK) << LastMessage();
        EXPECT_EQ(StateOf(at(c.node)).type, (mode_t)S_IFREG);
        unlink(at(c.node).c_str());  // dangling again for the next entry
        continue;
      }
      EXPECT_EQ(entry.save(image, at(c.name)), K_E_IO);
      EXPECT_EQ(LastMessage(), L"The name is not a regular file");
      EXPECT_EQ(LastParam(), L"szFileName");
      EXPECT_EQ(StateOf(at(c.node)), before[k]);
    }
  }
  std::vector<std::string> after = FolderEntries(folder);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, entries);  // no temporary file left behind
  for (const char* link : {"to-pipe.bmp", "dangling.bmp", "discard.bmp", "chain.bmp"})
    if (devices || StateOf(at(link)).inode) EXPECT_EQ(StateOf(at(link)).type, (mode_t)S_IFLNK) << link;
  if (!devices) GTEST_SKIP() << "device nodes need root: only the FIFO and dangling-link rows ran";
}

// A name that leads to a descriptor's pipe or socket: /proc/self/fd/N, and /dev/stdout
// while the standard output is one, named directly or through a link. Such a link
// reads "pipe:[123]" or "socket:[123]", which names no file, yet what it leads to is a
// pipe or a socket: refused as a FIFO is, the links kept, and nothing reaches the other
// end.
TEST_F(ImageFormatBound, SaveOntoAPipeOrSocketDescriptorIsRefused) {
  const std::string folder = KTest::TempDir();
  int pipeEnds[2], socketEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, socketEnds), 0);
  const std::string pipeName = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
  const std::string socketName = "/proc/self/fd/" + std::to_string(socketEnds[0]);
  struct Case {
    std::string name;
    int standardOutput;  // put in place of the standard output during the save, or -1
    int otherEnd;        // where anything written would arrive
  };
  std::vector<Case> cases = {{pipeName, -1, pipeEnds[0]},
                             {socketName, -1, socketEnds[1]},
                             {folder + "/pipe.bmp", -1, pipeEnds[0]},
                             {folder + "/socket.bmp", -1, socketEnds[1]}};
  ASSERT_EQ(symlink(pipeName.c_str(), (folder + "/pipe.bmp").c_str()), 0);
  ASSERT_EQ(symlink(socketName.c_str(), (folder + "/socket.bmp").c_str()), 0);
  struct stat st;
  const bool devStdout = lstat("/dev/stdout", &st) == 0;
  if (devStdout) {
    ASSERT_EQ(symlink("/dev/stdout", (folder + "/stdout.bmp").c_str()), 0);
    for (const std::string& name : {std::string("/dev/stdout"), folder + "/stdout.bmp"})
      cases.insert(cases.end(), {{name, pipeEnds[1], pipeEnds[0]}, {name, socketEnds[0], socketEnds[1]}});
  }

  Image image = MakeGray(4, 2, 3);
  for (const SaveEntry& entry : EverySaveEntry(Format(K_IMAGE_FORMAT_BMP))) {
    // A format chosen by the name needs an extension, which the bare names lack.
    const bool byName = std::string(entry.name).rfind("KImageSaveToFile", 0) == 0;
    for (const Case& c : cases) {
      if (byName && c.name.find(".bmp") == std::string::npos) continue;
      SCOPED_TRACE(std::string(entry.name) + " " + c.name + (c.standardOutput >= 0 ? " (standard output)" : ""));
      // Judged once the standard output is back: a failure printed while it is the pipe
      // would be lost in it.
      int savedOutput = -1;
      if (c.standardOutput >= 0) {
        fflush(stdout);
        savedOutput = dup(STDOUT_FILENO);
        ASSERT_GE(savedOutput, 0);
        ASSERT_EQ(dup2(c.standardOutput, STDOUT_FILENO), STDOUT_FILENO);
      }
      const KResult result = entry.save(image, c.name);
      const std::wstring message = LastMessage(), param = LastParam();
      if (savedOutput >= 0) {
        dup2(savedOutput, STDOUT_FILENO);
        close(savedOutput);
      }
      EXPECT_EQ(result, K_E_IO);
      EXPECT_EQ(message, L"The name is not a regular file");
      EXPECT_EQ(param, L"szFileName");
      char byte;
      EXPECT_EQ(read(c.otherEnd, &byte, 1), -1);  // nothing arrived, and the end is still open
      EXPECT_EQ(errno, EAGAIN);
    }
  }
  for (const char* link : {"pipe.bmp", "socket.bmp", "stdout.bmp"})
    if (devStdout || strcmp(link, "stdout.bmp")) EXPECT_EQ(StateOf(folder + "/" + link).type, (mode_t)S_IFLNK) << link;
  std::vector<std::string> entries = FolderEntries(folder);
  EXPECT_EQ(entries.size(), devStdout ? 3u : 2u);  // no temporary file beside a link
  for (int end : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1]}) close(end);
  if (!devStdout) GTEST_SKIP() << "no /dev/stdout here: only the /proc/self/fd rows ran";
}

// What a save reported: its result and the last-error record's message and parameter.
struct SaveOutcome {
  KResult result = K_E_FAILED;
  std::wstring message, param;
};

SaveOutcome Outcome(KResult result) { return SaveOutcome{result, LastMessage(), LastParam()}; }

// Runs a save as the given user: in a child process that drops root's ids for the user's,
// which reports the outcome through a pipe (a failure to drop the ids reports K_E_SYS
// with no message); in this process when it already runs as that user.
SaveOutcome SaveAs(uid_t uid, gid_t gid, const std::function<SaveOutcome()>& save) {
  if (geteuid() == uid) return save();
  int ends[2];
  if (pipe(ends) != 0) return SaveOutcome{};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
    const SaveOutcome o = dropped ? save() : SaveOutcome{K_E_SYS, {}, {}};
    std::wstring report = std::to_wstring(o.result) + L'\n' + o.message + L'\n' + o.param;
    const size_t bytes = report.size() * sizeof(wchar_t);
    _exit(write(ends[1], report.data(), bytes) == (ssize_t)bytes ? 0 : 1);
  }
  close(ends[1]);
  std::string bytes;
  char buffer[512];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, (size_t)n);
  close(ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  std::wstring report(bytes.size() / sizeof(wchar_t), L'\0');
  memcpy(report.data(), bytes.data(), report.size() * sizeof(wchar_t));
  const size_t first = report.find(L'\n'), second = report.find(L'\n', first + 1);
  if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || second == std::wstring::npos)
    return SaveOutcome{};
  return SaveOutcome{(KResult)std::stol(report.substr(0, first)), report.substr(first + 1, second - first - 1),
                     report.substr(second + 1)};
}

// A save never replaces an existing file that the saving user may not write: the rename
// needs only the folder's permission, and would take a read-only file from its owner.
// Run as an unprivileged user (root drops to "nobody" for it) in a folder of its own,
// onto a file of mode 0444 (root's, when the test runs as root), named directly and
// through a link: refused with the cause and the file name, the file and the folder as
// they were. A file the user may write is replaced, its own or another's, directly or
// through a link; root, for whom every file is writable, replaces a read-only one.
TEST_F(ImageFormatBound, SaveOntoAFileTheCallerMayNotWriteIsRefused) {
  const bool root = geteuid() == 0;
  const passwd* nobody = root ? getpwnam("nobody") : nullptr;
  const uid_t uid = root ? (nobody ? nobody->pw_uid : 65534) : geteuid();
  const gid_t gid = root ? (nobody ? nobody->pw_gid : 65534) : getegid();
  std::string folder = (std::filesystem::temp_directory_path() / "kestrel-unwritable-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  struct Removal {
    std::string folder;
    ~Removal() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removal{folder};
  ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
  auto at = [&](const char* name) { return folder + "/" + name; };
  const auto reach = [&] {
    return SaveOutcome{access(folder.c_str(), W_OK | X_OK) == 0 ? K_OK : K_E_SECURITY, {}, {}};
  };
  const bool reachable = SaveAs(uid, gid, reach).result == K_OK;
  if (!reachable) GTEST_SKIP() << "user " << uid << " cannot reach " << folder;

  struct Case {
    const char* name;  // what the save is given
    const char* file;  // the file it leads to
    mode_t mode;
    bool others;  // the file belongs to root rather than to the saving user
    bool asRoot;  // root saves, not the user
    bool refused;
  };
  std::vector<Case> cases = {
      {"read-only.bmp", "read-only.bmp", 0444, true, false, true},
      {"to-read-only.bmp", "read-only.bmp", 0444, true, false, true},
      {"writable.bmp", "writable.bmp", 0644, false, false, false},
      {"to-writable.bmp", "writable.bmp", 0644, false, false, false},
  };
  if (root)
    cases.insert(cases.end(), {{"shared.bmp", "shared.bmp", 0666, true, false, false},
                               {"read-only.bmp", "read-only.bmp", 0444, true, true, false}});
  ASSERT_EQ(symlink("read-only.bmp", at("to-read-only.bmp").c_str()), 0);
  ASSERT_EQ(symlink("writable.bmp", at("to-writable.bmp").c_str()), 0);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};

  Image image = MakeGray(4, 2, 3);
  for (const SaveEntry& entry : EverySaveEntry(Format(K_IMAGE_FORMAT_BMP))) {
    // What the entry writes to a new name: what a replaced file holds.
    const std::string fresh = at("fresh.bmp");
    ASSERT_EQ(entry.save(image, fresh), K_OK) << entry.name;
    const std::vector<uint8_t> saved = ReadFile(fresh);
    unlink(fresh.c_str());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(entry.name) + " " + c.name + (c.asRoot ? " (root)" : ""));
      const std::string file = at(c.file);
      unlink(file.c_str());
      {
        std::ofstream(file, std::ios::binary).write((const char*)old.data(), (std::streamsize)old.size());
      }
      const bool rootsFile = c.others && root;  // otherwise the user's own stands for it
      ASSERT_EQ(chown(file.c_str(), rootsFile ? 0 : uid, rootsFile ? 0 : gid), 0);
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
      struct stat before, after;
      ASSERT_EQ(stat(file.c_str(), &before), 0);
      std::vector<std::string> entries = FolderEntries(folder);
      std::sort(entries.begin(), entries.end());

      const auto save = [&] { return Outcome(entry.save(image, at(c.name))); };
      const SaveOutcome o = c.asRoot ? save() : SaveAs(uid, gid, save);
      std::vector<std::string> now = FolderEntries(folder);
      std::sort(now.begin(), now.end());
      EXPECT_EQ(now, entries);  // no temporary left, the links kept
      ASSERT_EQ(stat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, c.mode);
      if (c.refused) {
        EXPECT_EQ(o.result, K_E_SECURITY);
        EXPECT_EQ(o.message, L"Permission to write the file was denied");
        EXPECT_EQ(o.param, L"szFileName");
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
      } else {
        EXPECT_EQ(o.result, K_OK) << std::string(o.message.begin(), o.message.end());
        EXPECT_EQ(ReadFile(file), saved);
      }
    }
  }
  for (const char* link : {"to-read-only.bmp", "to-writable.bmp"})
    EXPECT_EQ(StateOf(at(link)).type, (mode_t)S_IFLNK) << link;
  if (!root) GTEST_SKIP() << "not root: the user's own read-only file stood for another's, and no root row ran";
}

}  // namespace

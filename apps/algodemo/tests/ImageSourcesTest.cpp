// The image sources: the file dialog's filter, the directory scan, the video loader over
// a real file, and the dialogs' hand-over of the chosen paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <wx/filedlg.h>

#include "Choosers.h"
#include "ImageDirectoryLoader.h"
#include "ImageFileLoader.h"
#include "TestData.h"
#include "Thrown.h"
#include "VideoLoader.h"
#include "VideoProbe.h"
#include "wxKException.h"
#include "wxKImage.h"

namespace fs = std::filesystem;
using Kestrel::wxKException;
using Kestrel::Images::wxKImage;

namespace {

// Written out by hand instead of being taken from BuildImageFilter, so a pattern lost or reordered
// there fails the comparison. The order is that of the per-format entries below.
const char kAllPatterns[] =
    "*.bmp;*.dib;*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl;*.png;*.wsq;*.pct;*.jp2";
// Each entry is a description and its patterns split by a bar, the form wxFileDialog expects. The
// text is compared whole, so order and separators count too.
const char kFormatEntries[] =
    "BMP Files (*.bmp;*.dib)|*.bmp;*.dib|TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|"
    "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl)|*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl|"
    "PNG Files (*.png)|*.png|WSQ Files (*.wsq)|*.wsq|NIST IHead Files (*.pct)|*.pct|"
    "JPEG 2000 Files (*.jp2)|*.jp2";

// Both flags are switched together here, so a mix-up between the two would pass unnoticed.
TEST(ImageFilter, ListsAllImagesFirstThenEachFormatThenAllFiles) {
  std::string all = kAllPatterns;
  EXPECT_EQ(BuildImageFilter(true, true), "All Image Files (" + all + ")|" + all + "|" + kFormatEntries +
                                              "|All Files (*.*)|*.*");
  EXPECT_EQ(BuildImageFilter(false, false), kFormatEntries);
}

// Creates or truncates the file. The temporary stream closes at the end of the statement, so the
// bytes are written before the next line runs. The parent folder must already exist.
void Touch(const fs::path& path, const std::string& bytes = "x") { std::ofstream(path) << bytes; }

class DirectoryScan : public ::testing::Test {
 protected:
  // The picture files hold just "x", so the scan tests depend on names and extensions, not on
  // content.
  void SetUp() override {
    root_ = KTest::TempDir() + "/pictures";
    fs::create_directories(root_ / "sub");
    Touch(root_ / "top.png");
    Touch(root_ / "sub" / "inner.jpg");
    Touch(root_ / "sub" / ".hidden.bmp");
    Touch(root_ / "notes.txt");
  }
  fs::path root_;
};

TEST_F(DirectoryScan, FindsEveryImageOfTheTreeAsSortedFullPathsOnce) {
  // A link back up the tree: followed, it would make the scan endless.
  fs::create_directory_symlink(root_, root_ / "sub" / "loop");
  ImageDirectoryLoader loader;
  loader.SetDirectory(root_.string());
  ASSERT_TRUE(loader.Open());
  ASSERT_EQ(loader.GetCount(), 3);
  // Full paths are sorted: '.' comes before 'i', which puts the hidden file ahead of inner.jpg,
  // and "sub" comes before "top.png". notes.txt is left out.
  EXPECT_EQ(loader.GetName(0), (root_ / "sub" / ".hidden.bmp").string());
  EXPECT_EQ(loader.GetName(1), (root_ / "sub" / "inner.jpg").string());
  EXPECT_EQ(loader.GetName(2), (root_ / "top.png").string());

  // A second scan lists what it finds again only once, and adds what is new.
  Touch(root_ / "sub" / "later.tif");
  // The loader keeps its first list, so the result must be 4 names, not 3 + 4 = 7. later.tif sorts
  // after inner.jpg and takes index 2, moving top.png to 3.
  ASSERT_TRUE(loader.Open());
  ASSERT_EQ(loader.GetCount(), 4);
  EXPECT_EQ(loader.GetName(2), (root_ / "sub" / "later.tif").string());
}

TEST_F(DirectoryScan, ATreeWithoutImagesOrThatDoesNotOpenGivesFalse) {
  ImageDirectoryLoader empty;
  fs::create_directory(root_ / "empty");
  Touch(root_ / "empty" / "readme.txt");
  empty.SetDirectory((root_ / "empty").string());
  EXPECT_FALSE(empty.Open());
  ImageDirectoryLoader missing;
  missing.SetDirectory((root_ / "missing").string());
  EXPECT_FALSE(missing.Open());
}

TEST_F(DirectoryScan, ReadsItsPicturesAndThrowsTheToolkitExceptionForAnUnreadableOne) {
  KTEST_REQUIRE_DATA(box, "box.png");
  // SetUp already wrote a top.png, and copy_file throws on an existing target without the
  // overwrite option.
  fs::copy_file(box, root_ / "top.png", fs::copy_options::overwrite_existing);
  ImageDirectoryLoader loader;
  loader.SetDirectory(root_.string());
  ASSERT_TRUE(loader.Open());
  // Index 2 is top.png in the sorted list. The caller owns the returned image.
  std::unique_ptr<wxKImage> image(loader.GetImage(2));
  EXPECT_EQ(image->GetWidth(), 324u);
  EXPECT_EQ(image->GetHeight(), 223u);
  // Open succeeded with this file in the list, so bad content shows only when the picture is
  // fetched. The delete frees the image should the call return one after all.
  auto thrown = KTest::CatchThrown<wxKException>([&] { delete loader.GetImage(1); });  // "x" is no JPEG
  ASSERT_NE(thrown, nullptr);
  EXPECT_LT(thrown->GetCode(), 0);
}

// Takes ownership of the image and copies the pixels before deleting it, as they belong to it. It
// reads 3 bytes per pixel with no row padding: 324 x 223 would give 216756 bytes. The cast makes
// the product size_t from the start.
std::vector<uint8_t> Pixels(wxKImage* image) {
  const uint8_t* p = static_cast<const uint8_t*>(image->GetPixels());
  std::vector<uint8_t> pixels(p, p + static_cast<size_t>(image->GetWidth()) * image->GetHeight() * 3);
  delete image;
  return pixels;
}

TEST(VideoSource, CountsReadsAndSeeksTheFramesOfARealVideo) {
  KTEST_REQUIRE_DATA(video, "tree.avi");
  if (!AlgoTest::HaveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  // One loader reaches frame 7 by reading 0 to 6 first, the other asks for it directly. Equal
  // pixels show that a seek lands on the exact frame, not on a nearby one.
  VideoLoader inOrder(video), bySeeking(video);
  ASSERT_TRUE(inOrder.Open());
  ASSERT_TRUE(bySeeking.Open());
  EXPECT_EQ(inOrder.GetCount(), AlgoTest::ProbeVideo(video).frames);
  for (int i = 0; i < 7; i++) delete inOrder.GetImage(i);
  EXPECT_EQ(Pixels(inOrder.GetImage(7)), Pixels(bySeeking.GetImage(7)));
  for (int i : {0, 7, inOrder.GetCount() - 1}) EXPECT_EQ(inOrder.GetName(i), video);
}

TEST(VideoSource, AFileThatIsNoVideoGivesFalseWithoutAnException) {
  std::string path = KTest::TempDir() + "/notes.avi";
  Touch(path, "not a video");
  VideoLoader loader(path);
  EXPECT_FALSE(loader.Open());
  VideoLoader missing(KTest::TempDir() + "/missing.avi");
  EXPECT_FALSE(missing.Open());
}

// The shipped choosers show the real dialogs; here the tests answer through a chooser
// of their own, which also sees what was asked for.
class ChosenFiles : public ::testing::Test {
 protected:
  // The installed choosers capture the fixture or a test's locals, so they must be gone before a
  // later test can call them.
  void TearDown() override {
    SetFileChooser(nullptr);
    SetDirectoryChooser(nullptr);
  }
  void Answer(bool ok, const wxArrayString& paths) {
    // The answer and paths are captured by value because the chooser runs after Answer has
    // returned.
    SetFileChooser([this, ok, paths](const FileRequest& request, wxArrayString* chosen) {
      asked_ = request;
      *chosen = paths;
      return ok;
    });
  }
  FileRequest asked_;
};

TEST_F(ChosenFiles, TheFileLoaderKeepsTheChosenPathsInTheirOrderAndACancelKeepsThem) {
  ImageFileLoader loader;
  EXPECT_FALSE(loader.Open()) << "nothing chosen yet";
  wxArrayString paths;
  paths.Add("/pictures/b.png");
  paths.Add("/pictures/a.jpg");
  Answer(true, paths);
  ASSERT_TRUE(loader.ChooseSource(nullptr));
  EXPECT_EQ(asked_.message, "Choose image(s) for learning/recognition");
  EXPECT_EQ(asked_.wildcard, BuildImageFilter(true, true));
  EXPECT_EQ(asked_.style, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  EXPECT_EQ(asked_.name, "filedlg");
  ASSERT_TRUE(loader.Open());
  ASSERT_EQ(loader.GetCount(), 2);
  // The chosen order stands, b before a, unlike the directory scan's sorting.
  EXPECT_EQ(loader.GetName(0), "/pictures/b.png");
  EXPECT_EQ(loader.GetName(1), "/pictures/a.jpg");

  // The cancel also hands over an empty list, so a loader that ignored the false result would drop
  // to 0 paths.
  Answer(false, wxArrayString());
  EXPECT_FALSE(loader.ChooseSource(nullptr));
  EXPECT_EQ(loader.GetCount(), 2);
}

TEST_F(ChosenFiles, TheVideoAndDirectoryDialogsAskForOnePathAndRememberItsFolder) {
  wxArrayString one;
  one.Add("/videos/clip.avi");
  Answer(true, one);
  VideoLoader video;
  ASSERT_TRUE(video.ChooseSource(nullptr));
  EXPECT_EQ(asked_.message, "Choose video for learning/recognition");
  EXPECT_EQ(asked_.wildcard, "All files|*.*");
  EXPECT_EQ(asked_.style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(video.GetName(0), "/videos/clip.avi");
  // For a file the remembered folder is its parent; for a directory, checked below, it is the
  // chosen path itself.
  EXPECT_EQ(GetLastFolder(), "/videos");

  DirectoryRequest askedDirectory;
  SetDirectoryChooser([&](const DirectoryRequest& request, wxString* path) {
    askedDirectory = request;
    *path = "/pictures/holiday";
    return true;
  });
  ImageDirectoryLoader directory;
  ASSERT_TRUE(directory.ChooseSource(nullptr));
  EXPECT_EQ(askedDirectory.message, "Choose a directory with image(s) for learning/recognition");
  EXPECT_EQ(askedDirectory.name, "wxDirCtrl");
  EXPECT_EQ(GetLastFolder(), "/pictures/holiday");
}

}  // namespace

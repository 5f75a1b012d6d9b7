#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/html/helpdata.h>
#include <wx/stdpaths.h>

#include "FramePictures.h"
#include "ProgramHandlers.h"

namespace {

// The book the build zips beside this runner, as the main window finds it beside the
// program: read through the archive file system the program registers.
TEST(HelpBook, HoldsEveryPageTheWindowDisplays) {
  AddProgramHandlers();
  AddProgramHandlers();  // a second start-up registration must not break the lookup
  wxFileName book(wxStandardPaths::Get().GetExecutablePath());
  book.SetName("OrbiscanSampleHelp");
  book.SetExt("zip");
  ASSERT_TRUE(book.FileExists()) << book.GetFullPath();
  wxHtmlHelpData data;
  ASSERT_TRUE(data.AddBook(book.GetFullPath()));
  for (const char* page : {"index.html", "learn.html", "recognize.html", "liverec.html"}) {
    wxString url = data.FindPageByName(page);
    EXPECT_TRUE(url.Contains(page)) << page << " -> " << url;
    wxFileSystem files;
    std::unique_ptr<wxFSFile> file(files.OpenFile(url));
    ASSERT_TRUE(file) << url;
    EXPECT_GT(file->GetStream()->GetSize(), 200u) << page;
  }
  EXPECT_TRUE(data.FindPageByName("missing.html").empty());
}

// The pictures are XPM text: a malformed row only shows at run time, as an invalid or
// wrongly sized bitmap.
TEST(FramePictures, EveryNavigationPictureIsSixteenSquareWithTransparentCorners) {
  for (NavigationPictureId which :
       {NavigationPictureId::Previous, NavigationPictureId::Next, NavigationPictureId::Play, NavigationPictureId::Stop,
        NavigationPictureId::MarkInvalid, NavigationPictureId::Reload, NavigationPictureId::ZoomIn,
        NavigationPictureId::ZoomOut}) {
    wxBitmap picture = NavigationPicture(which);
    ASSERT_TRUE(picture.IsOk()) << static_cast<int>(which);
    EXPECT_EQ(picture.GetSize(), wxSize(16, 16));
    wxImage image = picture.ConvertToImage();
    ASSERT_TRUE(image.HasMask() || image.HasAlpha());
    EXPECT_TRUE(image.IsTransparent(0, 0)) << static_cast<int>(which);
  }
  wxIcon icon = ProgramIcon();
  ASSERT_TRUE(icon.IsOk());
  EXPECT_EQ(icon.GetWidth(), 32);
  EXPECT_EQ(icon.GetHeight(), 32);
}

}  // namespace

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/html/helpdata.h>
#include <wx/stdpaths.h>

#include <regex>
#include <string>

#include <wx/stream.h>

#include "EngineFixture.h"
#include "FramePictures.h"
#include "OBEngineParameters.h"
#include "ProgramHandlers.h"
#include "wxKParameters.h"

namespace {

// The text of `page` of the book beside this runner.
std::string HelpPage(const char* page) {
  AddProgramHandlers();
  wxFileName book(wxStandardPaths::Get().GetExecutablePath());
  book.SetName("OrbiscanSampleHelp");
  book.SetExt("zip");
  wxHtmlHelpData data;
  if (!data.AddBook(book.GetFullPath())) return std::string();
  wxFileSystem files;
  std::unique_ptr<wxFSFile> file(files.OpenFile(data.FindPageByName(page)));
  if (!file) return std::string();
  std::string text;
  char buffer[4096];
  wxInputStream* in = file->GetStream();
  while (in->Read(buffer, sizeof buffer).LastRead() > 0) text.append(buffer, in->LastRead());
  return text;
}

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

// The Recognize page's example label is on the scale of the scores the labels show:
// at or above the engine's own recognition threshold, which the page names as the
// matching threshold's starting value.
using HelpPages = AlgoTest::EngineTest;

TEST_F(HelpPages, TheRecognizePageSpeaksOfScoresOnTheEnginesScale) {
  const std::string page = HelpPage("recognize.html");
  ASSERT_FALSE(page.empty());
  const double threshold = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
  std::smatch example;
  ASSERT_TRUE(std::regex_search(page, example, std::regex("\"[a-z]+ \\(([0-9]+)\\)\""))) << "no example label";
  EXPECT_GE(std::stod(example[1]), threshold) << "an example a default recognition would never show";
  const std::string starts = std::to_string(static_cast<long>(threshold));
  EXPECT_NE(page.find("starts at " + starts), std::string::npos) << "the threshold's start, " << starts;
  EXPECT_TRUE(std::regex_search(page, std::regex("compared with each\\s+match's score"))) << "what it compares";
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

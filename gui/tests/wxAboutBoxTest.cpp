// The About box as a person sees it: the list of libraries filled from the callbacks,
// refilled by Refresh, and the dialog ended by its close box or OK.
#include <gtest/gtest.h>

#include <cwchar>

#include <wx/listctrl.h>

#include "GuiTest.h"
#include "WxCaught.h"
#include "wxAboutBox.h"

using namespace Kestrel;
using Kestrel::Gui::wxAboutBox;
using KGuiTest::ModalAnswer;

namespace {

wxString Cell(wxListCtrl* list, long row, int column) { return list->GetItemText(row, column); }

// Builds the dialog without a parent and without callbacks, so a test adds the ones it needs and
// then calls RefreshLibraries. The product name has to reach two places: "Demo" gives the title
// "About Demo" and the product label "Demo".
std::unique_ptr<wxAboutBox> MakeBox(const wxString& product = "Demo") {
  return std::make_unique<wxAboutBox>(nullptr, -1, product, "2.1.0.0", "Copyright (c) the demo's makers", "About",
                                      wxDefaultPosition, wxDefaultSize,
                                      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
}

void FillVersion3104(KLibraryInfoW* info) {
  std::wcscpy(info->Title, L"Test library");
  std::wcscpy(info->Copyright, L"Copyright test");
  info->VersionMajor = 3;
  info->VersionMinor = 1;
  info->VersionBuild = 0;
  info->VersionRevision = 4;
}

// A library whose information function fails: a NULL record is refused with -11.
void FailingInfo(KLibraryInfoW*) { wxKCheck(KCoreGetInfoW(nullptr)); }

// The order matters: the rows test reads row n as the answer of the nth function added here, so
// its own array has to list them in the same order.
void AddAllFive(wxAboutBox* box) {
  box->AddLibraryInfoProc(Gui::wxKCoreGetInfo);
  box->AddLibraryInfoProc(Gui::wxOBGetInfo);
  box->AddLibraryInfoProc(Gui::wxCameraManGetInfo);
  box->AddLibraryInfoProc(Gui::wxKVideoGetInfo);
  box->AddLibraryInfoProc(Gui::wxKImagesGetInfo);
}

TEST(WxAboutBox, WithoutCallbacksTheListIsEmptyUnderItsThreeHeaders) {
  std::unique_ptr<wxAboutBox> box = MakeBox();
  EXPECT_EQ(box->GetTitle(), "About Demo");
  EXPECT_EQ(box->GetName(), "dialog");
  EXPECT_EQ(box->GetProductText()->GetLabel(), "Demo");
  EXPECT_EQ(box->GetVersionText()->GetLabel(), "Version 2.1.0.0");
  EXPECT_EQ(box->GetRefreshButton()->GetId(), 1000);
  EXPECT_EQ(box->GetRefreshButton()->GetLabel(), "&Refresh");
  EXPECT_EQ(box->GetOkButton()->GetId(), wxID_OK);
  EXPECT_FALSE(box->GetLogo()->IsEnabled());
  EXPECT_EQ(box->GetLogo()->GetBitmap().GetSize(), wxSize(230, 80));
  box->RefreshLibraries();
  wxListCtrl* list = box->GetLibraryList();
  EXPECT_EQ(list->GetItemCount(), 0);
  ASSERT_EQ(list->GetColumnCount(), 3);
  const struct { const char* header; wxListColumnFormat align; } columns[] = {
      {"Component", wxLIST_FORMAT_LEFT}, {"Version", wxLIST_FORMAT_CENTRE}, {"Copyright", wxLIST_FORMAT_LEFT}};
  for (int i = 0; i < 3; ++i) {
    wxListItem column;
    // GetColumn fills in just the fields the mask asks for, so without the format flag the
    // alignment compared below would not be the column's.
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    ASSERT_TRUE(list->GetColumn(i, column));
    EXPECT_EQ(column.GetText(), columns[i].header);
    EXPECT_EQ(column.GetAlign(), columns[i].align);
  }
  EXPECT_GE(list->GetSize().x, 640);
  EXPECT_GE(list->GetSize().y, 240);
}

TEST(WxAboutBox, RowsShowEachLibraryOnceWithItsDottedVersion) {
  std::unique_ptr<wxAboutBox> box = MakeBox();
  AddAllFive(box.get());
  box->AddLibraryInfoProc(FillVersion3104);
  box->RefreshLibraries();
  wxListCtrl* list = box->GetLibraryList();
  ASSERT_EQ(list->GetItemCount(), 6);
  // Each row is what the library itself says of itself.
  Gui::wxLibraryInfoProc procs[] = {Gui::wxKCoreGetInfo, Gui::wxOBGetInfo, Gui::wxCameraManGetInfo,
                                    Gui::wxKVideoGetInfo, Gui::wxKImagesGetInfo};
  // Rows 0 to 4 are compared with a second, direct call of the same functions. Row 5, the one with
  // known contents, is compared with literals after the loop.
  for (int row = 0; row < 5; ++row) {
    // Starts zeroed, so a title that is not empty proves that the function wrote one.
    KLibraryInfoW info = {};
    procs[row](&info);
    SCOPED_TRACE(wxString(info.Title).ToStdString());
    EXPECT_FALSE(wxString(info.Title).empty());
    EXPECT_EQ(Cell(list, row, 0), wxString(info.Title));
    EXPECT_EQ(Cell(list, row, 1), wxString::Format("%d.%d.%d.%d", info.VersionMajor, info.VersionMinor,
                                                   info.VersionBuild, info.VersionRevision));
    EXPECT_EQ(Cell(list, row, 2), wxString(info.Copyright));
  }
  EXPECT_EQ(Cell(list, 5, 0), "Test library");
  EXPECT_EQ(Cell(list, 5, 1), "3.1.0.4");
  EXPECT_EQ(Cell(list, 5, 2), "Copyright test");
}

// The callbacks run in the order they were added. The first two give rows 0 and 1, the third
// throws out of RefreshLibraries, and the fourth must add nothing, so the count is 2.
TEST(WxAboutBox, AFailingCallbackKeepsTheRowsBeforeItAndThrowsOn) {
  std::unique_ptr<wxAboutBox> box = MakeBox();
  box->AddLibraryInfoProc(Gui::wxKCoreGetInfo);
  box->AddLibraryInfoProc(FillVersion3104);
  box->AddLibraryInfoProc(FailingInfo);
  box->AddLibraryInfoProc(Gui::wxKImagesGetInfo);
  KGuiTest::WxCaught thrown = KGuiTest::CatchWx([&] { box->RefreshLibraries(); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetCode(), -11);
  wxListCtrl* list = box->GetLibraryList();
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(Cell(list, 1, 1), "3.1.0.4");
}

TEST(WxAboutBox, RefreshClicksRefillAndTheCloseBoxEndsTheModalRun) {
  std::unique_ptr<wxAboutBox> box = MakeBox("Demo");
  AddAllFive(box.get());
  box->RefreshLibraries();
  std::string shot;
  // No row count can be -1, so the comparison with 5 fails if the handler never runs.
  int rowsAfterClicks = -1;
  {
  // The hook has to exist before ShowModal, which does not return until the dialog is ended from
  // inside the handler. The enclosing block ends this hook before the second one is made for the
  // next run.
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* about = static_cast<wxAboutBox*>(dialog);
    // The list already holds 5 rows from the direct refresh. If a click appended instead of
    // refilling, two clicks would leave 15.
    for (int click = 0; click < 2; ++click) {
      KGuiTest::ClickAt(about->GetRefreshButton()->GetScreenRect());
      // The click arrives as an event, so the loop has to run before the next click or the count
      // can see its effect.
      KGuiTest::PumpEvents(150);
    }
    rowsAfterClicks = about->GetLibraryList()->GetItemCount();
    shot = KGuiTest::SaveScreenshot("about-box");
    // The window manager's close box sends a close event.
    about->Close();
  });
  int result = box->ShowModal();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_FALSE(box->IsModal());
  EXPECT_EQ(rowsAfterClicks, 5);
  }
  // The box lives on after its modal run, as a local object does, and can be shown again:
  // OK ends it with its own id.
  ModalAnswer again([&](wxDialog* dialog) {
    KGuiTest::ClickAt(static_cast<wxAboutBox*>(dialog)->GetOkButton()->GetScreenRect());
  });
  EXPECT_EQ(box->ShowModal(), wxID_OK);

  // Looks at the picture taken in the first run, and asks no more than that it can be loaded.
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk()) << "no screenshot";
}

}  // namespace

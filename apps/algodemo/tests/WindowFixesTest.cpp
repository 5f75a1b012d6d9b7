// The main window as a person meets it: the picture's keys right after a click, the
// start of a mode or a step through the toolbar, the picture-number box with two-digit numbers, and damaged models
// named when recognition starts.
#include <gtest/gtest.h>

#include <vector>

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "BoxPictures.h"
#include "Database.h"
#include "DrawSelectionTool.h"
#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBView.h"
#include "RecognizeTask.h"
#include "ShapeList.h"
#include "SqliteTool.h"
#include "Task.h"
#include "TestData.h"
#include "TourDriving.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;

// Clicks the view at a point of the picture shown (image pixels), as a person would.
void ClickPicture(OBView* view, const wxPoint& imagePoint) {
  const wxRect picture = view->GetImageRect();
  const double zoom = view->GetZoom();
  const wxPoint at = view->ClientToScreen(
      picture.GetPosition() + wxPoint(static_cast<int>(imagePoint.x * zoom), static_cast<int>(imagePoint.y * zoom)));
  wxUIActionSimulator simulator;
  simulator.MouseMove(at.x, at.y);
  KGuiTest::PumpEvents(60);
  simulator.MouseClick();
  KGuiTest::PumpEvents(150);
}

// Clicks tool `id` of `toolbar` as GTK passes a click on a tool button to wx (a tool
// button itself never takes the focus; wx finds no tool's place on screen under GTK).
void ClickTool(wxToolBar* toolbar, int id) {
  ASSERT_TRUE(toolbar->GetToolEnabled(id));
  toolbar->OnLeftClick(id, false);
  KGuiTest::PumpEvents(300);
}

void PressKey(int key) {
  wxUIActionSimulator simulator;
  simulator.Char(key);
  KGuiTest::PumpEvents(200);
}

// Learn mode starts with the focus on the picture, and after the focus went elsewhere
// a click on the picture brings it back: the outlining keys work without Tab.
TEST_F(MainWindowTest, ThePicturesKeysWorkAfterAModeStartsAndAfterAClick) {
  Frm* frame = Open();
  EnterMode(Frm::PENDING_LEARN, WritePictures(2));
  ASSERT_NE(frame->GetTask(), nullptr);
  OBView* view = frame->GetView();
  EXPECT_EQ(wxWindow::FindFocus(), view) << "the mode started without the focus on the picture";

  // Outline a triangle, with the focus elsewhere first: the clicks bring it back.
  frame->GetImageNumber()->SetFocus();
  KGuiTest::PumpEvents(100);
  ASSERT_NE(wxWindow::FindFocus(), view);
  ClickPicture(view, wxPoint(10, 10));
  EXPECT_EQ(wxWindow::FindFocus(), view);
  ClickPicture(view, wxPoint(50, 10));
  ClickPicture(view, wxPoint(30, 40));
  // BackSpace while outlining takes the last point back; Return closes the outline.
  PressKey(WXK_BACK);
  ClickPicture(view, wxPoint(30, 38));
  PressKey(WXK_RETURN);
  ShapeList* shapes = view->GetShapes();
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->Items.size(), 1u) << "Return did not close the outline";
  EXPECT_EQ(shapes->Items.front()->GetPoints(), (std::vector<wxPoint>{{10, 10}, {50, 10}, {30, 38}}));
  KGuiTest::SaveScreenshot("algodemo-keys-outlined");

  // Delete takes the selected outline, with the focus given back by a click on the
  // picture with the pan tool, which leaves the outlines alone.
  frame->SetTool(Frm::ID_PAN_TOOL);
  frame->GetImageNumber()->SetFocus();
  KGuiTest::PumpEvents(100);
  ASSERT_EQ(shapes->Selected, shapes->Items.front().get());
  ClickPicture(view, wxPoint(60, 44));
  EXPECT_EQ(wxWindow::FindFocus(), view);
  PressKey(WXK_DELETE);
  EXPECT_TRUE(shapes->Items.empty()) << "Delete did not reach the task";
}

// Next and Previous clicked on the toolbar leave the focus on the picture: Delete then
// takes the selected outline at once, the one proposed on the scene and the user's own,
// with no click on the picture first (which would add a corner to a new outline).
TEST_F(MainWindowTest, DeleteWorksRightAfterNextAndPreviousOnTheToolbar) {
  const std::string box = KTest::DataFile("box.png"), scene = KTest::DataFile("box_in_scene.png");
  if (box.empty() || scene.empty()) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
  Frm* frame = Open();
  wxArrayString pictures;
  pictures.Add(wxString::FromUTF8(box.c_str()));
  pictures.Add(wxString::FromUTF8(scene.c_str()));
  EnterMode(Frm::PENDING_LEARN, pictures);
  ASSERT_NE(frame->GetTask(), nullptr);
  OBView* view = frame->GetView();
  const wxSize size = view->GetImageRect().GetSize();
  const double zoom = view->GetZoom();
  const int right = static_cast<int>(size.x / zoom) - 6, bottom = static_cast<int>(size.y / zoom) - 6;
  for (const wxPoint& corner : AlgoTest::Rectangle(5, 5, right, bottom)) ClickPicture(view, corner);
  PressKey(WXK_RETURN);
  ASSERT_EQ(view->GetShapes()->Items.size(), 1u) << "the box outlined";

  struct Step {
    int tool;
    int index;
    const char* screen;
  } steps[] = {{Frm::ID_NEXT, 1, "algodemo-delete-after-next"}, {Frm::ID_PREVIOUS, 0, "algodemo-delete-after-previous"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.screen);
    ClickTool(frame->GetNavigationToolbar(), step.tool);
    ASSERT_EQ(frame->GetCurrentIndex(), step.index);
    EXPECT_EQ(wxWindow::FindFocus(), view) << "the focus left the picture";
    ShapeList* shapes = view->GetShapes();
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->Items.size(), 1u);
    ASSERT_NE(shapes->Selected, nullptr);
    PressKey(WXK_DELETE);
    EXPECT_TRUE(shapes->Items.empty()) << "Delete did not reach the task";
    KGuiTest::SaveScreenshot(step.screen);
  }
}

// The Database pane is as wide as its longest model name needs, at start and after an Add.
TEST_F(MainWindowTest, TheDatabasePaneShowsWholeModelNames) {
  const unsigned char blob[] = {1, 2, 3};
  {
    Database database("Orbiscan.db");
    database.Add("basmati", blob, sizeof blob);
  }
  Frm* frame = Open();
  wxCheckListBox* list = frame->GetModelList();
  auto expectWhole = [&](const wxString& name) {
    // GTK's check box (16 pixels), the cells' and the columns' padding and the list's
    // frame come before and after the name: "basmati" showed as "basmat" in 77 pixels.
    const int needed = list->GetTextExtent(name).x + 40;
    EXPECT_GE(list->GetClientSize().x, needed) << name;
  };
  ASSERT_EQ(list->GetCount(), 1u);
  expectWhole("basmati");
  frame->GetDatabase().Add("basmati rice, long grain", blob, sizeof blob);
  KGuiTest::PumpEvents(200);
  ASSERT_EQ(list->GetCount(), 2u);
  expectWhole("basmati rice, long grain");
  KGuiTest::SaveScreenshot("algodemo-database-whole-names");
}

// A 60-character name needs more than a third of the 900-pixel window: the row under the
// mouse shows it whole in its tooltip, and in a 1500-pixel window the pane grows to show
// it whole.
TEST_F(MainWindowTest, ALongModelNameShowsWholeUnderTheMouseAndInAWideWindow) {
  const wxString name = "Whole-grain basmati rice from the upper valley, late harvest";
  const unsigned char blob[] = {1, 2, 3};
  {
    Database database("Orbiscan.db");
    database.Add("rice", blob, sizeof blob);
    database.Add(name, blob, sizeof blob);
  }
  Frm* frame = Open();
  wxCheckListBox* list = frame->GetModelList();
  ASSERT_EQ(list->GetCount(), 2u);
  // As TheDatabasePaneShowsWholeModelNames measures what a name needs.
  const int needed = list->GetTextExtent(name).x + 40;
  ASSERT_LT(list->GetClientSize().x, needed) << "the name fits the narrow window whole: nothing to show";

  // The mouse down the list, as a person points at the rows: each row's whole name.
  wxUIActionSimulator simulator;
  const wxRect rows = list->GetScreenRect();
  std::vector<wxString> tips;
  for (int y = 4; y < 120 && (tips.empty() || tips.back() != name); y += 4) {
    simulator.MouseMove(rows.x + rows.width / 2, rows.y + y);
    KGuiTest::PumpEvents(40);
    const wxString tip = list->GetToolTipText();
    if (!tip.empty() && (tips.empty() || tips.back() != tip)) tips.push_back(tip);
  }
  EXPECT_EQ(tips, (std::vector<wxString>{"rice", name}));
  KGuiTest::PumpEvents(1500);  // GTK's tooltip delay
  KGuiTest::SaveScreenshot("algodemo-database-long-name-tooltip");
  // Below the last row no name is offered.
  simulator.MouseMove(rows.x + rows.width / 2, rows.GetBottom() - 10);
  KGuiTest::PumpEvents(100);
  EXPECT_EQ(list->GetToolTipText(), "");

  frame->SetSize(1500, 800);
  frame->Centre();
  KGuiTest::PumpEvents(500);
  EXPECT_GE(list->GetClientSize().x, needed) << "the pane did not grow with the window";
  KGuiTest::SaveScreenshot("algodemo-database-long-name-wide");
}

// Two-digit picture numbers are shown whole.
TEST_F(MainWindowTest, ThePictureNumberBoxShowsTheLargestNumberWhole) {
  Frm* frame = Open();
  EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(40));
  frame->GoTo(36);
  KGuiTest::PumpEvents(300);
  wxComboBox* number = frame->GetImageNumber();
  EXPECT_EQ(number->GetValue(), "37");
  // What the box needs for its widest entry, as GTK measures it, and its size on screen.
  const wxSize needed = number->GetSizeFromTextSize(number->GetTextExtent("40"));
  EXPECT_GE(number->GetSize().x, needed.x);
  KGuiTest::SaveScreenshot("algodemo-picture-number-37");
}

// A Template row damaged by another program: Recognize names the model and goes on
// with the others; the row stays in the file.
TEST_F(MainWindowTest, RecognitionNamesADamagedModelAndGoesOnWithTheOthers) {
  Frm* frame = Open();
  const unsigned char blob[] = {1, 2, 3};
  frame->GetDatabase().Add("cut short", blob, sizeof blob);
  const std::string file = DataFile("Orbiscan.db");
  const std::string before = AlgoTest::Sqlite(file, "SELECT Id, TemplateId, hex(Template) FROM Templates;");
  std::vector<wxString> texts;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    texts.push_back(Tour::DialogText(dialog));
    KGuiTest::SaveScreenshot("algodemo-damaged-model");
    dialog->EndModal(wxID_OK);
  });
  EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(1));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].StartsWith("Model \"cut short\" is damaged and was left out of recognition: ")) << texts[0];
  ASSERT_NE(frame->GetTask(), nullptr) << "recognition goes on";
  EXPECT_EQ(Status(0), "No objects found");
  EXPECT_EQ(AlgoTest::Sqlite(file, "SELECT Id, TemplateId, hex(Template) FROM Templates;"), before);
}

}  // namespace

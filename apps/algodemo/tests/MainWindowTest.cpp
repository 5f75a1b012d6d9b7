// The main window as the program builds it: first start, panes, every command's texts
// and handler, the help pane's setting, and closing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/fileconf.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBView.h"
#include "DrawSelectionTool.h"
#include "PanTool.h"
#include "ShapeList.h"
#include "Task.h"
#include "TourDriving.h"
#include "TourPictures.h"
#include "TransformTool.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;

// Gives an empty string when there is no help window, so a check on the page's name fails with a
// message instead of dereferencing null.
wxString HelpPage(OBSampleFrm* frame) {
  wxHtmlHelpWindow* help = frame->GetHelpController().GetHelpWindow();
  return help ? help->GetHtmlWindow()->GetOpenedPage() : wxString();
}

bool MenuEnabled(OBSampleFrm* frame, int id) { return frame->GetMenuBar()->IsEnabled(id); }

TEST_F(MainWindowTest, FirstStartBuildsTheIdleWindow) {
  // The file must be absent before Open, or finding it afterwards would not show that opening the
  // window created it.
  ASSERT_FALSE(wxFileExists(DataFile("Orbiscan.db")));
  OBSampleFrm* frame = Open();
  EXPECT_TRUE(wxFileExists(DataFile("Orbiscan.db")));
  EXPECT_EQ(frame->GetTitle(), "Orbiscan 2.1 Technology Algorithm Demo");
  EXPECT_EQ(frame->GetSize(), wxSize(900, 800));
  // The expected place centres a 900 by 800 window using the display's size alone: on a 1920 by
  // 1080 display it is (510, 140).
  const wxRect screen = wxDisplay(frame).GetGeometry();
  EXPECT_EQ(frame->GetPosition(), wxPoint((screen.width - 900) / 2, (screen.height - 800) / 2));
  EXPECT_EQ(frame->GetModelList()->GetCount(), 0u);
  EXPECT_TRUE(HelpPage(frame).EndsWith("index.html")) << HelpPage(frame);

  // A command's menu item and toolbar tool carry separate enabled states, so both are checked for
  // the same id.
  for (int id : {Frm::ID_PREVIOUS, Frm::ID_NEXT, Frm::ID_PLAY, Frm::ID_STOP, Frm::ID_MARK_INVALID, Frm::ID_RELOAD}) {
    EXPECT_FALSE(frame->GetNavigationToolbar()->GetToolEnabled(id)) << id;
    EXPECT_FALSE(MenuEnabled(frame, id)) << id;
  }
  for (int id : {Frm::ID_PAN_TOOL, Frm::ID_TRANSFORM_TOOL, Frm::ID_SHAPE_TOOL}) {
    EXPECT_FALSE(frame->GetToolsToolbar()->GetToolEnabled(id)) << id;
    EXPECT_FALSE(MenuEnabled(frame, id)) << id;
  }
  EXPECT_FALSE(MenuEnabled(frame, Frm::ID_ADD_TO_DATABASE));
  EXPECT_TRUE(MenuEnabled(frame, Frm::ID_OPTIONS));
  EXPECT_FALSE(frame->GetImageNumber()->IsEnabled());
  // The pan tool is the selected one even though its item and tool were just found disabled:
  // selection and enabling are independent. Menu check, toolbar state and the view's own tool must
  // agree.
  EXPECT_TRUE(frame->GetToolsMenu()->IsChecked(Frm::ID_PAN_TOOL));
  EXPECT_TRUE(frame->GetToolsToolbar()->GetToolState(Frm::ID_PAN_TOOL));
  EXPECT_EQ(frame->GetView()->GetTool(), frame->GetPanTool());
  EXPECT_EQ(frame->GetTask(), nullptr);
  EXPECT_EQ(frame->GetSource(), nullptr);
  EXPECT_EQ(frame->GetCurrentIndex(), -1);

  KGuiTest::SaveScreenshot("algodemo-first-start");
}

// Compares the layout manager's panes with a table, field by field. A pane that is renamed, moved
// or added in the program needs its row changed here too.
TEST_F(MainWindowTest, PanesHaveTheirNamesPlacesAndFlags) {
  OBSampleFrm* frame = Open();
  // The rows below are filled by position, so the order of these fields is part of the table. Here
  // caption is the title text, while caption_ says whether a caption bar is drawn; a pane can have
  // the first without the second, as the toolbars do.
  struct Pane {
    const char* name;
    const char* caption;
    int direction, layer, row;
    bool shown, caption_, border, resizable, movable, floatable, close, toolbar;
    bool top, bottom, left, right;
  };
  const Pane panes[] = {
      {"obview", "", wxAUI_DOCK_CENTRE, 0, 0, true, false, false, true, false, false, false, false, false, false,
       false, false},
      {"database", "Database", wxAUI_DOCK_RIGHT, 0, 0, true, true, false, true, true, true, false, false, true, true,
       true, true},
      {"MainToolbar", "Main", wxAUI_DOCK_TOP, 10, 0, true, false, true, false, true, true, false, true, true, true,
       false, false},
      {"NavigateToolbar", "Navigate", wxAUI_DOCK_TOP, 10, 1, true, false, true, false, true, true, false, true, true,
       true, false, false},
      {"ToolsToolbar", "Tools", wxAUI_DOCK_LEFT, 10, 0, true, false, true, false, true, true, false, true, false,
       false, true, true},
      {"finish_capture", "", wxAUI_DOCK_TOP, 1, 0, false, false, true, false, true, true, true, false, true, true,
       true, true},
      {"embedded_help", "Help", wxAUI_DOCK_BOTTOM, 1, 0, true, true, true, true, true, true, true, false, true, true,
       true, true},
  };
  wxAuiManager& layout = frame->GetLayoutManager();
  // Without the count, a pane that has no row in the table would go unnoticed, since the loop only
  // looks up the names it knows.
  EXPECT_EQ(layout.GetAllPanes().GetCount(), WXSIZEOF(panes));
  for (const Pane& expected : panes) {
    SCOPED_TRACE(expected.name);
    wxAuiPaneInfo& pane = layout.GetPane(expected.name);
    // GetPane answers an unknown name with a shared invalid pane instead of failing, so this must
    // stop the test before the fields are compared.
    ASSERT_TRUE(pane.IsOk());
    EXPECT_EQ(pane.caption, expected.caption);
    EXPECT_EQ(pane.dock_direction, expected.direction);
    EXPECT_EQ(pane.dock_layer, expected.layer);
    EXPECT_EQ(pane.dock_row, expected.row);
    EXPECT_EQ(pane.IsShown(), expected.shown);
    EXPECT_EQ(pane.HasCaption(), expected.caption_);
    EXPECT_EQ(pane.HasBorder(), expected.border);
    EXPECT_EQ(pane.IsResizable(), expected.resizable);
    EXPECT_EQ(pane.IsMovable(), expected.movable);
    EXPECT_EQ(pane.IsFloatable(), expected.floatable);
    EXPECT_EQ(pane.HasCloseButton(), expected.close);
    EXPECT_EQ(pane.IsToolbar(), expected.toolbar);
    EXPECT_EQ(pane.IsTopDockable(), expected.top);
    EXPECT_EQ(pane.IsBottomDockable(), expected.bottom);
    EXPECT_EQ(pane.IsLeftDockable(), expected.left);
    EXPECT_EQ(pane.IsRightDockable(), expected.right);
  }
  // Two properties that matter for a single pane each, and so are kept out of the table.
  EXPECT_TRUE(layout.GetPane("ToolsToolbar").HasGripperTop());
  EXPECT_EQ(layout.GetPane("finish_capture").min_size, wxSize(200, 36));
}

// How a command reached its handler: each probe prepares what its handler acts on and
// answers whether the handler's effect followed.
struct Probe {
  // May be empty when the command needs no preparation; the callers test it before calling,
  // because calling an empty std::function throws.
  std::function<void(OBSampleFrm*)> before;
  std::function<bool(OBSampleFrm*)> reached;
};

// The texts and places expected of one command. Menu fields are null when the command has no menu
// item, and tool fields are null when toolbar is 0; the test tests menuText and toolbar before it
// reads the rest.
struct CommandRow {
  int id;
  const char* menuText;  // nullptr: no menu item
  const char* menuHelp;
  wxItemKind kind;
  int toolbar;  // 0: no toolbar tool; else the toolbar's id
  const char* toolLabel;
  const char* shortHelp;
  const char* longHelp;
};

// Anything but the navigation toolbar's id yields the tools toolbar, so callers must sort out the
// 0 of a row without a tool first.
wxToolBar* ToolbarOf(OBSampleFrm* frame, int id) {
  return id == Frm::ID_NAVIGATION_TOOLBAR ? frame->GetNavigationToolbar() : frame->GetToolsToolbar();
}

// Walks a table of commands twice over: first the texts, kind and icon size of the menu item and
// tool, then a real trigger through each of them, judged by the effect its probe looks for. The
// main toolbar's buttons follow, using the same probes. A new command needs both a row and a
// probe.
TEST_F(MainWindowTest, EveryMenuItemAndToolHasItsTextsAndReachesItsHandler) {
  const CommandRow rows[] = {
      {Frm::ID_LEARN, "&Learn\tCtrl-L", "Learn model", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_RECOGNIZE, "&Recognize\tCtrl-R", "Recognize model", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_LIVE_RECOGNITION, "Li&ve recognition\tCtrl-I", "Li&ve recognition", wxITEM_NORMAL, 0, nullptr, nullptr,
       nullptr},
      {Frm::ID_EXIT, "E&xit", "Exit from application", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_NEXT, "&Next", "Go to next frame", wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "&Next", "&Next",
       "Go to next image"},
      {Frm::ID_PREVIOUS, "&Previous", "Go to previous frame", wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "&Previous",
       "&Previous", "Go to previous image"},
      {Frm::ID_PLAY, "Pl&ay", "Play sequence of images", wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "Pl&ay", "Pl&ay",
       "Play images"},
      {Frm::ID_STOP, "Stop", "Stop image playback", wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "&Stop", "&Stop",
       "Stop image playback"},
      {Frm::ID_PAN_TOOL, "&Pan Tool", "Pan image", wxITEM_RADIO, Frm::ID_TOOLS_TOOLBAR, "Pan Tool", "Pan Tool",
       "Allows panning the view"},
      {Frm::ID_TRANSFORM_TOOL, "&Transform Tool", "Translate/Rotate/Scale shapes", wxITEM_RADIO, Frm::ID_TOOLS_TOOLBAR,
       "Transform Tool", "Transform Tool", "Translate, Rotate, Scale shapes"},
      {Frm::ID_SHAPE_TOOL, "&Create/Edit Shape Tool", "Create new shapes or move points of existing shapes",
       wxITEM_RADIO, Frm::ID_TOOLS_TOOLBAR, "Shape Edit Tool", "Shape Edit Tool", "Create or edit shapes"},
      {Frm::ID_MARK_INVALID, "&Mark as Invalid", "Exclude frame from learning", wxITEM_NORMAL,
       Frm::ID_NAVIGATION_TOOLBAR, "&Mark as Invalid", "&Mark as Invalid",
       "If objects in the frame are of bad quality, then it should be marked as bad and ignored when learning."},
      {Frm::ID_RELOAD, "&Reload", "Try to find objects in the frame.", wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR,
       "&Reload", "&Reload", "Removed any shapes from the frame and recognize again."},
      {Frm::ID_OPTIONS, "&Options", "Open options dialog", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_ADD_TO_DATABASE, "&Add to database", "Add current model to database", wxITEM_NORMAL, 0, nullptr,
       nullptr, nullptr},
      {Frm::ID_REMOVE_FROM_DATABASE, "&Remove from database", "Remove selected model to database", wxITEM_NORMAL, 0,
       nullptr, nullptr, nullptr},
      {Frm::ID_CLEAR_DATABASE, "&Clear database", "Remove all models from database", wxITEM_NORMAL, 0, nullptr,
       nullptr, nullptr},
      {Frm::ID_HOW_TO, "How to...", "Display How to... help window", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_ABOUT, "&About", "Open about dialog", wxITEM_NORMAL, 0, nullptr, nullptr, nullptr},
      {Frm::ID_ZOOM_IN, nullptr, nullptr, wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "Zoom &In", "Zoom In",
       "Zoom in one level."},
      {Frm::ID_ZOOM_OUT, nullptr, nullptr, wxITEM_NORMAL, Frm::ID_NAVIGATION_TOOLBAR, "Zoom &Out", "Zoom Out",
       "Zoom out one level."},
  };
  OBSampleFrm* frame = Open();
  // Three pictures let Next start from index 0 and Previous from index 2, so both have room to
  // move and both must land on index 1.
  const wxArrayString pictures = WritePictures(3);
  EnterMode(Frm::PENDING_LEARN, pictures);
  ASSERT_NE(frame->GetTask(), nullptr);

  wxString dialogTitle, dialogText;
  int dialogs = 0;
  // A modal dialog runs its own event loop and would hold up the test until closed. Each one is
  // therefore counted, its title and text noted for the probes, and then cancelled.
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    dialogs++;
    dialogTitle = dialog->GetTitle();
    dialogText = Tour::DialogText(dialog);
    dialog->EndModal(wxID_CANCEL);
  });
  // Builds a check that exactly one dialog appeared; a null title or text is not compared. The
  // returned function is stored and runs long after this call has returned, so title and text are
  // captured by value, while the dialog records are captured by reference to be read at the time
  // of the check.
  auto dialogShown = [&](const char* title, const char* text) {
    return [&, title, text](OBSampleFrm*) {
      const bool shown = dialogs == 1 && (!title || dialogTitle == title) && (!text || dialogText == text);
      return shown;
    };
  };
  // Shared by the two halves of the zoom probes: the preparation stores the zoom here and the
  // check compares against it. It has to outlive the map that holds those functions.
  double zoomBefore = 0;
  const std::map<int, Probe> probes = {
      {Frm::ID_NEXT, {[](Frm* f) { f->GoTo(0); }, [](Frm* f) { return f->GetCurrentIndex() == 1; }}},
      {Frm::ID_PREVIOUS, {[](Frm* f) { f->GoTo(2); }, [](Frm* f) { return f->GetCurrentIndex() == 1; }}},
      {Frm::ID_PLAY, {[](Frm* f) { f->GetPlaybackTimer()->Stop(); },
                      [](Frm* f) { return f->GetPlaybackTimer()->IsRunning(); }}},
      {Frm::ID_STOP, {[](Frm* f) { f->GetPlaybackTimer()->Start(500); },
                      [](Frm* f) { return !f->GetPlaybackTimer()->IsRunning(); }}},
      {Frm::ID_PAN_TOOL, {[](Frm* f) { f->SetTool(Frm::ID_SHAPE_TOOL); },
                          [](Frm* f) { return f->GetView()->GetTool() == f->GetPanTool(); }}},
      {Frm::ID_TRANSFORM_TOOL, {[](Frm* f) { f->SetTool(Frm::ID_PAN_TOOL); },
                                [](Frm* f) { return f->GetView()->GetTool() == static_cast<Tool*>(f->GetTransformTool()); }}},
      {Frm::ID_SHAPE_TOOL, {[](Frm* f) { f->SetTool(Frm::ID_PAN_TOOL); },
                            [](Frm* f) { return f->GetView()->GetTool() == static_cast<Tool*>(f->GetShapeTool()); }}},
      {Frm::ID_MARK_INVALID, {[](Frm* f) { f->GoTo(0); f->GetTask()->Reload(); },
                              [](Frm* f) { return f->GetView()->GetShapes() && f->GetView()->GetShapes()->Invalid; }}},
      // Reload takes the invalid mark's picture back to a proposal: its list is emptied.
      {Frm::ID_RELOAD, {[](Frm* f) {
                          // The check must start from an invalid picture, otherwise it would pass
                          // without Reload doing anything. The mark is made on the task, but the
                          // check reads the view's list, so the task's list is given to the view
                          // after marking.
                          f->GoTo(1);
                          f->GetTask()->MarkInvalid();
                          f->GetView()->SetShapes(f->GetTask()->GetShapes());
                        },
                        [](Frm* f) { return f->GetView()->GetShapes() && !f->GetView()->GetShapes()->Invalid; }}},
      {Frm::ID_ZOOM_IN, {[&](Frm* f) { zoomBefore = f->GetView()->GetZoom(); },
                         [&](Frm* f) { return f->GetView()->GetZoom() > zoomBefore; }}},
      {Frm::ID_ZOOM_OUT, {[&](Frm* f) { zoomBefore = f->GetView()->GetZoom(); },
                          [&](Frm* f) { return f->GetView()->GetZoom() < zoomBefore; }}},
      {Frm::ID_OPTIONS, {nullptr, dialogShown("Options", nullptr)}},
      // The about box names the product in its title.
      {Frm::ID_ABOUT, {nullptr, [&](Frm*) { return dialogs == 1 && dialogTitle.StartsWith("About"); }}},
      {Frm::ID_HOW_TO, {[](Frm* f) { f->GetLayoutManager().GetPane("embedded_help").Hide(); },
                        [](Frm* f) { return f->GetLayoutManager().GetPane("embedded_help").IsShown(); }}},
      {Frm::ID_ADD_TO_DATABASE,
       {nullptr, [&](Frm* f) {
          // The check is built and called on the spot. Besides the message, the task must still
          // exist: refusing an empty model may not end learn mode.
          return dialogShown(nullptr, "Model is empty. Please add at least one shape to model.")(f) && f->GetTask();
        }}},
      {Frm::ID_REMOVE_FROM_DATABASE, {nullptr, dialogShown(nullptr, "Please select a model from model database.")}},
      {Frm::ID_CLEAR_DATABASE, {nullptr, dialogShown(nullptr, "There are no models in the database.")}},
      // The mode commands end learning; the chooser they open is cancelled.
      {Frm::ID_LEARN, {[&](Frm*) { ChooseFilesNext({}); filesAsked_ = 0; },
                       [&](Frm* f) { return filesAsked_ == 1 && f->GetPendingMode() == Frm::PENDING_LEARN; }}},
      {Frm::ID_RECOGNIZE, {[&](Frm*) { ChooseFilesNext({}); filesAsked_ = 0; },
                           [&](Frm* f) { return filesAsked_ == 1 && f->GetPendingMode() == Frm::PENDING_RECOGNIZE; }}},
      // Without cameras a message says so; with the test camera its dialog is cancelled.
      {Frm::ID_LIVE_RECOGNITION,
       {nullptr, [&](Frm* f) { return dialogs == 1 && f->GetPendingMode() == Frm::PENDING_LIVE && !f->GetCapture(); }}},
  };
  // The mode commands and Exit end learn mode: they come last.
  auto inLearnMode = [&]() {
    // A command tried earlier may have left learn mode, so it is entered again only when no task
    // remains. EnterMode installs a chooser that answers with the pictures, which matters for the
    // order of calls in the loops below.
    if (!frame->GetTask()) EnterMode(Frm::PENDING_LEARN, pictures);
  };

  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.id);
    if (row.menuText) {
      wxMenuItem* item = frame->GetMenuBar()->FindItem(row.id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->GetItemLabel(), row.menuText);
      EXPECT_EQ(item->GetHelp(), row.menuHelp);
      EXPECT_EQ(item->GetKind(), row.kind);
    } else {
      // The zoom commands have tools only; a menu item appearing for them would be a change this
      // table has to learn about.
      EXPECT_EQ(frame->GetMenuBar()->FindItem(row.id), nullptr);
    }
    // Stays null for a row without a tool, which skips both the tool's texts here and the toolbar
    // path further down.
    wxToolBar* bar = row.toolbar ? ToolbarOf(frame, row.toolbar) : nullptr;
    if (bar) {
      wxToolBarToolBase* tool = bar->FindById(row.id);
      ASSERT_NE(tool, nullptr);
      EXPECT_EQ(tool->GetLabel(), row.toolLabel);
      EXPECT_EQ(tool->GetShortHelp(), row.shortHelp);
      EXPECT_EQ(tool->GetLongHelp(), row.longHelp);
      EXPECT_EQ(tool->GetKind(), row.kind);
      EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(16, 16));
    }
    if (row.id == Frm::ID_EXIT) continue;  // closing has its own test
    // The map has no entry for Exit, so at() would throw for it; the skip above has to stay ahead
    // of this lookup. For any other row without a probe the exception makes the omission visible.
    const Probe& probe = probes.at(row.id);
    // The menu item and the toolbar tool of one id reach the same handler.
    std::vector<bool> paths;  // true: the menu item, false: the toolbar tool
    // A command found in both places is tried twice, with its probe prepared afresh each time, so
    // the second result cannot be left over from the first.
    if (row.menuText) paths.push_back(true);
    if (bar) paths.push_back(false);
    for (bool throughMenu : paths) {
      SCOPED_TRACE(throughMenu ? "menu item" : "toolbar tool");
      // Learn mode comes before the preparation. The probes for Learn and Recognize install a
      // cancelling chooser and zero filesAsked_; entering the mode after that would put the
      // pictures back and count a request of its own.
      inLearnMode();
      // Cleared per attempt because the checks ask for exactly one dialog. Title and text are not
      // cleared, which is harmless as they are compared only once the count is 1.
      dialogs = 0;
      if (probe.before) probe.before(frame);
      if (throughMenu) {
        // As a pick of the item: checked first when it is a radio item, then its event.
        wxMenuItem* item = frame->GetMenuBar()->FindItem(row.id);
        EXPECT_TRUE(item->IsEnabled());
        if (item->IsCheckable()) item->Check(true);
        // The last argument is the checked state the event carries: 1 for a checked item, and -1
        // for an item that cannot be checked.
        item->GetMenu()->SendEvent(row.id, item->IsCheckable() ? 1 : -1);
      } else {
        // Calls the toolbar's own click entry point, so the tool's event is sent without moving
        // the mouse; true is the toggled state passed along.
        bar->OnLeftClick(row.id, true);
      }
      // Lets events that were queued rather than handled directly take effect before the probe
      // looks.
      KGuiTest::PumpEvents(50);
      EXPECT_TRUE(probe.reached(frame)) << dialogs << " dialog(s), the last \"" << dialogTitle << "\": "
                                        << dialogText;
    }
  }
  // The main toolbar's buttons share the menu's handlers.
  for (int button : {Frm::ID_LEARN_BUTTON, Frm::ID_RECOGNIZE_BUTTON, Frm::ID_LIVE_RECOGNITION}) {
    SCOPED_TRACE(button);
    inLearnMode();
    dialogs = 0;
    // Learn and Recognize have button ids of their own, so these are mapped to the command whose
    // probe applies. Live recognition uses one id for its button and its command.
    const int command = button == Frm::ID_LEARN_BUTTON       ? Frm::ID_LEARN
                        : button == Frm::ID_RECOGNIZE_BUTTON ? Frm::ID_RECOGNIZE
                                                             : Frm::ID_LIVE_RECOGNITION;
    const Probe& probe = probes.at(command);
    if (probe.before) probe.before(frame);
    wxWindow* control = frame->GetMainToolbar()->FindWindow(button);
    ASSERT_NE(control, nullptr);
    // The click is made by hand and given to the button's handler. Command events travel up
    // through the parent windows, so the handler is reached as from a real click; the event object
    // names the button as the sender.
    wxCommandEvent click(wxEVT_BUTTON, button);
    click.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(click);
    KGuiTest::PumpEvents(50);
    EXPECT_TRUE(probe.reached(frame));
  }
  EXPECT_EQ(static_cast<wxButton*>(frame->GetMainToolbar()->FindWindow(Frm::ID_LEARN_BUTTON))->GetLabel(), "&LEARN");
  EXPECT_EQ(static_cast<wxButton*>(frame->GetMainToolbar()->FindWindow(Frm::ID_RECOGNIZE_BUTTON))->GetLabel(),
            "&RECOGNIZE");
  EXPECT_EQ(static_cast<wxButton*>(frame->GetMainToolbar()->FindWindow(Frm::ID_LIVE_RECOGNITION))->GetLabel(),
            "LI&VE RECOGNITION");
}

// Opens the settings file with a separate config object, so it sees what is on disk and not what
// the program's own config still holds in memory. The result tells whether the key was found; the
// setting itself goes into value.
bool ReadShowHowToHelp(const std::string& settings, bool* value) {
  wxFileConfig file(wxEmptyString, wxEmptyString, wxString::FromUTF8(settings.c_str()));
  return file.Read("ShowHowToHelp", value);
}

// The settings file the data-directory set-up installed: the one .cfg file there.
std::string SettingsFile(const std::string& dataDir) {
  // No match or several matches give an empty name, so the helper never picks one of several files
  // by chance. The flags leave out subdirectories.
  wxArrayString found;
  wxDir::GetAllFiles(wxString::FromUTF8(dataDir.c_str()), &found, "*.cfg", wxDIR_FILES);
  return found.GetCount() == 1 ? std::string(found[0].utf8_str()) : std::string();
}

// Follows the flag through two runs of the window: false written before the start hides the pane
// and is stored again on close, then showing the pane in the second run must store true.
TEST_F(MainWindowTest, HelpPaneFlagIsReadAtStartAndWrittenOnClose) {
  // Has to be written before Open, because the window reads the flag while it starts.
  wxConfigBase::Get()->Write("ShowHowToHelp", false);
  OBSampleFrm* frame = Open();
  EXPECT_FALSE(frame->GetLayoutManager().GetPane("embedded_help").IsShown());
  ASSERT_TRUE(CloseAndWait());
  // The config object may keep changes in memory; without the flush, the separate read of the file
  // could miss what closing wrote.
  wxConfigBase::Get()->Flush();
  // Starts as the opposite of the expected value, so the check below can pass only if the file
  // really supplied false.
  bool shown = true;
  ASSERT_TRUE(ReadShowHowToHelp(SettingsFile(dataDir_), &shown));
  EXPECT_FALSE(shown);

  // Nothing is written between the two runs, so the hidden pane here comes from the value the
  // first close stored. The old pointer is replaced because its window is gone.
  frame = Open();
  EXPECT_FALSE(frame->GetLayoutManager().GetPane("embedded_help").IsShown());
  frame->ProcessCommand(Frm::ID_HOW_TO);
  EXPECT_TRUE(frame->GetLayoutManager().GetPane("embedded_help").IsShown());
  frame->ProcessCommand(Frm::ID_HOW_TO);  // already shown: stays shown
  EXPECT_TRUE(frame->GetLayoutManager().GetPane("embedded_help").IsShown());
  // Exit closes through the same handler.
  wxTheApp->SetExitOnFrameDelete(false);
  frame->ProcessCommand(Frm::ID_EXIT);
  // Watches the weak reference, which turns null on deletion. The plain frame pointer is not
  // cleared and must not be used after this point.
  EXPECT_TRUE(KGuiTest::PumpUntil([this]() { return !frame_; }, 5000));
  wxTheApp->SetExitOnFrameDelete(true);
  wxConfigBase::Get()->Flush();
  // The variable still holds false from the first read, so true can only come from the second
  // close.
  ASSERT_TRUE(ReadShowHowToHelp(SettingsFile(dataDir_), &shown));
  EXPECT_TRUE(shown);
}

// Puts one shape into the model being learned, asks the window to close and cancels whatever
// dialog appears. The window, its task and its learn title must all survive.
TEST_F(MainWindowTest, ClosingWhileLearningAnUnsavedModelCanBeRefused) {
  OBSampleFrm* frame = Open();
  const wxString object = wxString::FromUTF8(DataFile("object.png").c_str());
  ASSERT_TRUE(WriteGeneratedPair(object, wxString::FromUTF8(DataFile("scene.png").c_str())));
  // Makes an array of one entry from the address of a single string. The scene picture written
  // beside it is not opened.
  EnterMode(Frm::PENDING_LEARN, wxArrayString(1, &object));
  ASSERT_NE(frame->GetTask(), nullptr);
  // An outline on a textured picture: a model worth asking about.
  ShapeList* shapes = frame->GetView()->GetShapes();
  ASSERT_NE(shapes, nullptr);
  // The shape is added straight to the view's list instead of being drawn with the tool. Its four
  // corners enclose a rectangle 189 wide and 139 high.
  shapes->Items.push_back(std::make_unique<ShapeItem>(
      0, 0.0, ShapeItem::CreateShape({wxPoint(5, 5), wxPoint(194, 5), wxPoint(194, 144), wxPoint(5, 144)}), true));
  // Must be in place before Close, since the dialog is raised from within that call and would
  // otherwise wait for an answer.
  Tour::DialogAnswerer cancel([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
  frame->Close();
  // Destroying a frame is put off until the event loop runs. Without this pumping, the window
  // would still exist at the next line even if the close had been accepted.
  KGuiTest::PumpEvents(200);
  ASSERT_TRUE(frame_);
  // Shows that the window stayed because a question was asked and cancelled, not because the close
  // request went unheard.
  EXPECT_GE(cancel.Shown(), 1);
  EXPECT_NE(frame->GetTask(), nullptr);
  EXPECT_TRUE(frame->GetTitle().EndsWith(" - Learn"));
}

}  // namespace

// The main window's construction: database, docking panes, toolbars, menus, status bar,
// accelerator, help pane and playback timer; the event table and the destructor.
#include <algorithm>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/html/helpwnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "FrameCapturer.h"
#include "FrameCapturerThread.h"
#include "FramePictures.h"
#include "ImageLoader.h"
#include "ItemNameTips.h"
#include "ModelListBox.h"
#include "OBSampleFrm.h"
#include "OBView.h"
#include "Options.h"
#include "Task.h"
#include "DrawSelectionTool.h"
#include "PanTool.h"
#include "Tool.h"
#include "TransformTool.h"

namespace {

// The source choice's entries, in the order ChooseSource branches on.
const wxString kSourceChoices[] = {"Image File", "Directory", "Video File", "Camera"};

// Holds no orientation: the three toolbar methods add wxTB_HORIZONTAL or wxTB_VERTICAL themselves.
const long kToolbarStyle = wxTB_FLAT | wxTB_NODIVIDER;

// Sets `frame`'s size, menu and status bars included, through its client size. Given the
// outer size, wx's GTK port holds the first Show back under a window manager until it
// knows the decorations, and meanwhile makes the window 2 x 1 pixels: GTK then lays the
// frame out once at that width, too narrow for the menu bar, and says so on stderr. With
// the client size known nothing is held back; the decorations come on top.
void SetOuterSize(wxFrame* frame, const wxSize& size) {
  // The difference between outer and client size is what the bars take, so they must exist before
  // the call. With a frame of 400 x 300 whose client area is 400 x 250, the bars take 0 x 50, and
  // a wanted 900 x 800 becomes a client size of 900 x 750.
  frame->SetClientSize(size - (frame->GetSize() - frame->GetClientSize()));
}

// A docking pane with every option off, so each pane below states exactly what it allows.
wxAuiPaneInfo BarePane(const wxString& name) {
  // The name is the key for GetPane: OnHowTo, OnClose and CreateControls find the help pane by
  // "embedded_help", so a renamed pane must be renamed there too.
  return wxAuiPaneInfo()
      .Name(name)
      .CaptionVisible(false)
      .PaneBorder(false)
      .Movable(false)
      .Floatable(false)
      .CloseButton(false)
      .Resizable(false)
      .Dockable(false)
      .Gripper(false);
}

// The order of the chain matters. wxAUI's ToolbarPane() also switches the close button and the
// gripper on, so whatever must stay off is set after it. BarePane's Gripper(false) comes before it
// and is overridden, which leaves the toolbars a grip to be dragged by.
wxAuiPaneInfo ToolbarPane(const wxString& name, const wxString& caption) {
  // ToolbarPane turns every docking side on again: the callers name the sides allowed.
  return BarePane(name).ToolbarPane().Dockable(false).Caption(caption).CaptionVisible(false).CloseButton(false).Resizable(false)
      .Layer(10).PaneBorder(true).Movable(true).Floatable(true);
}

// The help book lies beside the executable (and beside every test runner).
wxFileName HelpBookPath() {
  // Only the name and extension are replaced, the directory stays: an executable /opt/demo/app
  // gives /opt/demo/OrbiscanSampleHelp.zip.
  wxFileName book(wxStandardPaths::Get().GetExecutablePath());
  book.SetName("OrbiscanSampleHelp");
  book.SetExt("zip");
  return book;
}

}  // namespace

// The title while no special mode is on; OnLiveRecognition appends its own suffix to it.
const wxString OBSampleFrm::IdleTitle = "Orbiscan 2.1 Technology Algorithm Demo";

// Menu items and toolbar tools both send menu events, so one EVT_MENU entry serves both, while the
// buttons on the main toolbar need EVT_BUTTON. ID_LIVE_RECOGNITION is used by a menu item and a
// button and therefore has both entries. The range entry relies on the ids from ID_PAN_TOOL to
// ID_SHAPE_TOOL being consecutive: another id placed between them would also end up in
// OnToolChosen.
wxBEGIN_EVENT_TABLE(OBSampleFrm, wxFrame)
  EVT_CLOSE(OBSampleFrm::OnClose)
  EVT_MENU(ID_LEARN, OBSampleFrm::OnLearn)
  EVT_MENU(ID_RECOGNIZE, OBSampleFrm::OnRecognize)
  EVT_MENU(ID_LIVE_RECOGNITION, OBSampleFrm::OnLiveRecognition)
  EVT_MENU(ID_EXIT, OBSampleFrm::OnExit)
  EVT_MENU(ID_PREVIOUS, OBSampleFrm::OnPrevious)
  EVT_MENU(ID_NEXT, OBSampleFrm::OnNext)
  EVT_MENU(ID_PLAY, OBSampleFrm::OnPlay)
  EVT_MENU(ID_STOP, OBSampleFrm::OnStop)
  EVT_MENU(ID_MARK_INVALID, OBSampleFrm::OnMarkInvalid)
  EVT_MENU(ID_RELOAD, OBSampleFrm::OnReload)
  EVT_MENU(ID_OPTIONS, OBSampleFrm::OnOptions)
  EVT_MENU(ID_HOW_TO, OBSampleFrm::OnHowTo)
  EVT_MENU(ID_ABOUT, OBSampleFrm::OnAbout)
  EVT_BUTTON(ID_LEARN_BUTTON, OBSampleFrm::OnLearn)
  EVT_BUTTON(ID_RECOGNIZE_BUTTON, OBSampleFrm::OnRecognize)
  EVT_BUTTON(ID_LIVE_RECOGNITION, OBSampleFrm::OnLiveRecognition)
  EVT_MENU(ID_ZOOM_IN, OBSampleFrm::OnZoomIn)
  EVT_MENU(ID_ZOOM_OUT, OBSampleFrm::OnZoomOut)
  EVT_MENU_RANGE(ID_PAN_TOOL, ID_SHAPE_TOOL, OBSampleFrm::OnToolChosen)
  EVT_MENU(ID_ADD_TO_DATABASE, OBSampleFrm::OnAddToDatabase)
  EVT_MENU(ID_REMOVE_FROM_DATABASE, OBSampleFrm::OnRemoveFromDatabase)
  EVT_MENU(ID_CLEAR_DATABASE, OBSampleFrm::OnClearDatabase)
  EVT_BUTTON(ID_FINISH_CAPTURE, OBSampleFrm::OnFinishCapture)
  EVT_TIMER(ID_PLAYBACK_TIMER, OBSampleFrm::OnPlaybackTick)
  EVT_CHECKLISTBOX(ID_MODEL_LIST, OBSampleFrm::OnModelChecked)
  EVT_COMMAND(wxID_ANY, wxEVT_FRAME_CAPTURED, OBSampleFrm::OnFrameCaptured)
  EVT_COMBOBOX(ID_IMAGE_NUMBER, OBSampleFrm::OnImageNumber)
  EVT_TEXT_ENTER(ID_IMAGE_NUMBER, OBSampleFrm::OnImageNumber)
wxEND_EVENT_TABLE()

OBSampleFrm::OBSampleFrm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style | wxTAB_TRAVERSAL, wxASCII_STR(wxFrameNameStr)),
      m_frameWatch(std::make_unique<Kestrel::Gui::FrameWatch>([this](bool live) { ShowCameraLive(live); })),
      m_database("Orbiscan.db"),
      m_layoutManager(nullptr, wxAUI_MGR_DEFAULT),
      m_helpController(wxHF_EMBEDDED, nullptr) {
  m_currentIndex = -1;
  CreateControls();
  // Set only after CreateControls, because a change notification leads to FillModelList, which
  // writes into m_modelList.
  m_database.ChangedListener = this;
  ReadDatabase();
  Reset(false);
}

// Deletes what the frame holds by raw pointer and is not a child window. Child windows are
// destroyed by wxWidgets after this body, and members such as m_database later still, so the links
// from those to the deleted objects are cut first.
OBSampleFrm::~OBSampleFrm() {
  // The docking manager hooks itself into the frame's event handling and has to be detached while
  // the frame still exists.
  m_layoutManager.UnInit();
  // The view is a child window and outlives this body: it must not keep the task or the
  // tools deleted here.
  if (m_view) {
    m_view->SetTask(nullptr);
    m_view->SetShapes(nullptr);
    m_view->SetTool(nullptr);
  }
  // The database member outlives this body. With both listeners cleared it cannot notify a frame
  // that is half destroyed, or the live task that OnLiveRecognition registered.
  m_database.ChangedListener = nullptr;
  m_database.CheckedChangedListener = nullptr;
  // The watch's callback runs ShowCameraLive, which uses m_capture and the view, so the watch ends
  // before the capture is deleted.
  m_frameWatch.reset();
  delete m_task;
  delete m_shapeTool;
  delete m_transformTool;
  delete m_panTool;
  delete m_source;
  delete m_capture;
  // Deleting a wxTimer also stops it, so no tick arrives for the destroyed frame.
  delete m_playbackTimer;
}

// Builds the window once, from the constructor, and the order counts. The view comes before the
// tools that take it, the status and menu bars come before the frame is sized, and the help pane
// comes before its saved visibility is applied. Panes are only registered along the way; the
// Update near the end lays them all out together.
void OBSampleFrm::CreateControls() {
  // Space carries no modifier, so it is caught for the whole window. No menu entry handles this
  // id, and wxWidgets then offers the key as a button event, which reaches OnFinishCapture just
  // like a click. That handler skips the event when no capture runs, leaving Space to its ordinary
  // use.
  wxAcceleratorEntry finishCapture(wxACCEL_NORMAL, WXK_SPACE, ID_FINISH_CAPTURE);
  SetAcceleratorTable(wxAcceleratorTable(1, &finishCapture));

  LoadOptions();
  // The manager was constructed without a window, since the frame was still being built; it gets
  // the frame here, before the first pane is added.
  m_layoutManager.SetManagedWindow(this);

  m_view = new OBView(this);
  // The centre pane gets whatever space the docked panes around it leave.
  m_layoutManager.AddPane(m_view, BarePane("obview").Centre().Layer(0).Row(0).Resizable(true));

  m_modelList = new ModelListBox(this, ID_MODEL_LIST);
  m_layoutManager.AddPane(m_modelList, BarePane("database")
                                           .Caption("Database")
                                           .CaptionVisible(true)
                                           .Right()
                                           .Layer(0)
                                           .Row(0)
                                           .Resizable(true)
                                           .Movable(true)
                                           .Floatable(true)
                                           .Dockable(true));
  ShowItemNamesInTooltips(m_modelList);
  // The window's width bounds the pane's; the panes are laid out anew first.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skip lets the frame's normal size handling go on; without it this handler would swallow the
    // event.
    event.Skip();
    CallAfter(&OBSampleFrm::FitModelPane);
  });

  CreateMainToolbar();
  CreateNavigationToolbar();
  CreateToolsToolbar();

  m_statusBar = CreateStatusBar(1, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0);
  m_statusBar->SetFieldsCount(2);
  // Field 0 is the message field: ShowCameraLive writes its camera notice there and later empties
  // it, so "Ready" does not come back after a camera failure.
  m_statusBar->SetStatusText("Ready", 0);

  CreateMenuBar();
  CreateCapturePanel();
  CreateHelpPane();

  bool showHelp = true;
  // OnClose writes this value. On a first start there is no entry, and the default true shows the
  // help.
  wxConfigBase::Get()->Read("ShowHowToHelp", &showHelp, true);
  if (!showHelp) m_layoutManager.GetPane("embedded_help").Hide();

  SetTitle(IdleTitle);
  SetIcon(ProgramIcon());
  // Called after the status bar and the menu bar are attached, so that their heights are counted
  // in the 900 x 800.
  SetOuterSize(this, wxSize(900, 800));
  Centre(wxBOTH);
  m_layoutManager.Update();

  // Only created here, not started; its ticks arrive at OnPlaybackTick through the event table by
  // this id.
  m_playbackTimer = new wxTimer(this, ID_PLAYBACK_TIMER);
}

void OBSampleFrm::CreateMainToolbar() {
  m_mainToolbar = new wxToolBar(this, ID_MAIN_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                                kToolbarStyle | wxTB_HORIZONTAL);
  m_mainToolbar->SetToolBitmapSize(wxSize(16, 16));
  m_mainToolbar->AddControl(new wxStaticText(m_mainToolbar, wxID_ANY, "Data Source:"));
  m_sourceChoice = new wxComboBox(m_mainToolbar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  WXSIZEOF(kSourceChoices), kSourceChoices, wxCB_READONLY);
  // A read-only combo box starts with nothing selected; this makes "Image File" the initial
  // source.
  m_sourceChoice->SetSelection(0);
  m_mainToolbar->AddControl(m_sourceChoice);
  m_mainToolbar->AddControl(new wxButton(m_mainToolbar, ID_LEARN_BUTTON, "&LEARN"));
  m_mainToolbar->AddControl(new wxButton(m_mainToolbar, ID_RECOGNIZE_BUTTON, "&RECOGNIZE"));
  // Uses the same id as the menu item, unlike the two buttons before it, which have ids of their
  // own.
  m_mainToolbar->AddControl(new wxButton(m_mainToolbar, ID_LIVE_RECOGNITION, "LI&VE RECOGNITION"));
  // Realised before it becomes a pane: AUI sizes the pane from the finished bar.
  m_mainToolbar->Realize();
  m_layoutManager.AddPane(m_mainToolbar,
                          ToolbarPane("MainToolbar", "Main").Top().Row(0).TopDockable(true).BottomDockable(true));
}

// Builds the bar in the order Previous, number box, Next, Play, Stop, Mark as Invalid, Reload,
// separator, zoom tools. Previous is added apart from the `walk` table because the number box has
// to stand between it and Next.
void OBSampleFrm::CreateNavigationToolbar() {
  struct NavigationTool {
    int id;
    const char* label;
    const char* shortHelp;
    const char* longHelp;
    NavigationPictureId picture;
  };
  const NavigationTool walk[] = {
      {ID_NEXT, "&Next", "&Next", "Go to next image", NavigationPictureId::Next},
      {ID_PLAY, "Pl&ay", "Pl&ay", "Play images", NavigationPictureId::Play},
      {ID_STOP, "&Stop", "&Stop", "Stop image playback", NavigationPictureId::Stop},
      {ID_MARK_INVALID, "&Mark as Invalid", "&Mark as Invalid",
       "If objects in the frame are of bad quality, then it should be marked as bad and ignored when learning.",
       NavigationPictureId::MarkInvalid},
      {ID_RELOAD, "&Reload", "&Reload", "Removed any shapes from the frame and recognize again.",
       NavigationPictureId::Reload},
  };
  const NavigationTool zoom[] = {
      {ID_ZOOM_IN, "Zoom &In", "Zoom In", "Zoom in one level.", NavigationPictureId::ZoomIn},
      {ID_ZOOM_OUT, "Zoom &Out", "Zoom Out", "Zoom out one level.", NavigationPictureId::ZoomOut},
  };
  // Reads m_navigationToolbar when called, not when defined, so it may be used only after the
  // toolbar is created below.
  auto add = [this](const NavigationTool& tool) {
    m_navigationToolbar->AddTool(tool.id, tool.label, NavigationPicture(tool.picture), wxNullBitmap, wxITEM_NORMAL,
                                 tool.shortHelp, tool.longHelp);
  };

  m_navigationToolbar = new wxToolBar(this, ID_NAVIGATION_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                                      kToolbarStyle | wxTB_HORIZONTAL);
  m_navigationToolbar->SetToolBitmapSize(wxSize(16, 16));
  add({ID_PREVIOUS, "&Previous", "&Previous", "Go to previous image", NavigationPictureId::Previous});
  // wxTE_PROCESS_ENTER is what makes the box send EVT_TEXT_ENTER; without it a typed number
  // followed by Enter would not reach OnImageNumber, only a choice from the list would.
  m_imageNumber = new wxComboBox(m_navigationToolbar, ID_IMAGE_NUMBER, wxEmptyString, wxDefaultPosition,
                                 wxSize(kImageNumberWidth, -1), 0, nullptr, wxTE_PROCESS_ENTER);
  m_navigationToolbar->AddControl(m_imageNumber);
  for (const NavigationTool& tool : walk) add(tool);
  m_navigationToolbar->AddSeparator();
  for (const NavigationTool& tool : zoom) add(tool);
  // Tools added to a wxToolBar take effect only with Realize, so it follows the last one and
  // precedes AddPane.
  m_navigationToolbar->Realize();
  m_layoutManager.AddPane(m_navigationToolbar, ToolbarPane("NavigateToolbar", "Navigate")
                                                   .Top()
                                                   .Row(1)
                                                   .TopDockable(true)
                                                   .BottomDockable(true));
}

void OBSampleFrm::CreateToolsToolbar() {
  m_toolsToolbar =
      new wxToolBar(this, ID_TOOLS_TOOLBAR, wxDefaultPosition, wxDefaultSize, kToolbarStyle | wxTB_VERTICAL);
  m_toolsToolbar->SetToolBitmapSize(wxSize(16, 16));
  delete m_panTool;
  // Each tool is given the view, which must therefore exist already. The frame owns the tools: the
  // toolbar items only point to them, and the destructor deletes them.
  m_panTool = new PanTool(m_view);
  delete m_transformTool;
  m_transformTool = new TransformTool(m_view);
  delete m_shapeTool;
  m_shapeTool = new DrawSelectionTool(m_view);
  // Adjacent radio items form one group, in which pressing one releases the others; a separator or
  // normal tool put between them would split it. The ids are those of the Tools menu's radio
  // items, so both ways of choosing reach OnToolChosen.
  const std::pair<int, Tool*> tools[] = {
      {ID_PAN_TOOL, m_panTool}, {ID_TRANSFORM_TOOL, m_transformTool}, {ID_SHAPE_TOOL, m_shapeTool}};
  for (const auto& [id, tool] : tools) {
    // The client data is the tool itself: SetTool reads it back from the item.
    m_toolsToolbar->AddTool(id, tool->GetName(), wxBitmap(tool->GetIcon()), wxNullBitmap, wxITEM_RADIO,
                            tool->GetName(), tool->GetDescription(), tool);
  }
  m_toolsToolbar->Realize();
  m_layoutManager.AddPane(m_toolsToolbar, ToolbarPane("ToolsToolbar", "Tools")
                                              .Left()
                                              .Row(0)
                                              .GripperTop(true)
                                              .LeftDockable(true)
                                              .RightDockable(true));
}

// Describes each menu as a list of items and lets the lambda build it. The text after a tab, as in
// "\tCtrl-L", is the shortcut wxWidgets registers for the item.
void OBSampleFrm::CreateMenuBar() {
  struct Item {
    int id;  // 0: a separator
    const char* text;
    const char* help;
    wxItemKind kind;
  };
  auto menu = [](std::initializer_list<Item> items) {
    wxMenu* menu = new wxMenu;
    for (const Item& item : items) {
      // The id alone decides on a separator; the kind given in such an entry is not read.
      if (item.id == 0)
        menu->AppendSeparator();
      else
        menu->Append(item.id, item.text, item.help, item.kind);
    }
    // The menu bar takes ownership of each menu on Append, and the frame takes the bar in
    // SetMenuBar, so nothing here is deleted by hand.
    return menu;
  };
  m_menuBar = new wxMenuBar;
  m_menuBar->Append(menu({{ID_LEARN, "&Learn\tCtrl-L", "Learn model", wxITEM_NORMAL},
                          {ID_RECOGNIZE, "&Recognize\tCtrl-R", "Recognize model", wxITEM_NORMAL},
                          {ID_LIVE_RECOGNITION, "Li&ve recognition\tCtrl-I", "Li&ve recognition", wxITEM_NORMAL},
                          {0, "", "", wxITEM_SEPARATOR},
                          {ID_EXIT, "E&xit", "Exit from application", wxITEM_NORMAL}}),
                    "&File");
  m_menuBar->Append(menu({{ID_NEXT, "&Next", "Go to next frame", wxITEM_NORMAL},
                          {ID_PREVIOUS, "&Previous", "Go to previous frame", wxITEM_NORMAL},
                          {ID_PLAY, "Pl&ay", "Play sequence of images", wxITEM_NORMAL},
                          {ID_STOP, "Stop", "Stop image playback", wxITEM_NORMAL}}),
                    "&Navigation");
  // The first three items form one radio group, which the separator ends.
  m_toolsMenu =
      menu({{ID_PAN_TOOL, "&Pan Tool", "Pan image", wxITEM_RADIO},
            {ID_TRANSFORM_TOOL, "&Transform Tool", "Translate/Rotate/Scale shapes", wxITEM_RADIO},
            {ID_SHAPE_TOOL, "&Create/Edit Shape Tool", "Create new shapes or move points of existing shapes",
             wxITEM_RADIO},
            {0, "", "", wxITEM_SEPARATOR},
            {ID_MARK_INVALID, "&Mark as Invalid", "Exclude frame from learning", wxITEM_NORMAL},
            {ID_RELOAD, "&Reload", "Try to find objects in the frame.", wxITEM_NORMAL},
            {0, "", "", wxITEM_SEPARATOR},
            {ID_OPTIONS, "&Options", "Open options dialog", wxITEM_NORMAL}});
  m_menuBar->Append(m_toolsMenu, "&Tools");
  m_menuBar->Append(menu({{ID_ADD_TO_DATABASE, "&Add to database", "Add current model to database", wxITEM_NORMAL},
                          {ID_REMOVE_FROM_DATABASE, "&Remove from database", "Remove selected model to database",
                           wxITEM_NORMAL},
                          {ID_CLEAR_DATABASE, "&Clear database", "Remove all models from database", wxITEM_NORMAL}}),
                    "&Database");
  m_menuBar->Append(menu({{ID_HOW_TO, "How to...", "Display How to... help window", wxITEM_NORMAL},
                          {0, "", "", wxITEM_SEPARATOR},
                          {ID_ABOUT, "&About", "Open about dialog", wxITEM_NORMAL}}),
                    "&Help");
  SetMenuBar(m_menuBar);
}

// Creates the bar with the hint and the button for ending a capture. Its pane starts hidden and is
// looked up by the name "finish_capture".
void OBSampleFrm::CreateCapturePanel() {
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(new wxStaticText(panel, wxID_ANY, "Press Space key or click Finish Capture button to finish capturing"),
             0, wxALL, 5);
  // The button is a child of the panel, but its click is a command event and travels up to the
  // frame, whose event table handles it.
  sizer->Add(new wxButton(panel, ID_FINISH_CAPTURE, "Finish Capture"), 0, wxALL, 5);
  panel->SetSizer(sizer);
  panel->Layout();
  // The close button only hides the pane, as wxAUI does by default, so it can be shown again.
  m_layoutManager.AddPane(panel, BarePane("finish_capture")
                                     .Top()
                                     .Layer(1)
                                     .Row(0)
                                     .Hide()
                                     .MinSize(wxSize(200, 36))
                                     .PaneBorder(true)
                                     .CloseButton(true)
                                     .Movable(true)
                                     .Floatable(true)
                                     .Dockable(true));
}

void OBSampleFrm::CreateHelpPane() {
  // Constructed in two steps so that the controller is connected to the window before Create
  // builds its contents.
  m_helpWindow = new wxHtmlHelpWindow;
  m_helpController.UseConfig(wxConfigBase::Get(), wxEmptyString);
  m_helpController.SetHelpWindow(m_helpWindow);
  // Help style 0: the page alone, without the help window's toolbar, contents or index.
  m_helpWindow->Create(this, wxID_ANY, wxDefaultPosition, GetClientSize(), wxTAB_TRAVERSAL | wxNO_BORDER, 0);
  // The second argument turns off the progress message while the book is read. Pages such as
  // "liverec.html" are then displayed from this book by name.
  m_helpController.AddBook(HelpBookPath(), false);
  // Closing this pane hides it without destroying the window, which is why OnHowTo can simply show
  // it again.
  m_layoutManager.AddPane(m_helpWindow, BarePane("embedded_help")
                                            .Caption("Help")
                                            .CaptionVisible(true)
                                            .Bottom()
                                            .Layer(1)
                                            .Row(0)
                                            .PaneBorder(true)
                                            .CloseButton(true)
                                            .Resizable(true)
                                            .Movable(true)
                                            .Floatable(true)
                                            .Dockable(true));
}

// Rebuilds the list from the records, so that list row n is Records[n]. OnModelChecked and
// OnRemoveFromDatabase pass row numbers straight to the database, so sorting or filtering the list
// alone would make them change the wrong model.
void OBSampleFrm::FillModelList() {
  m_modelList->Clear();
  for (const auto& record : m_database.Records) {
    int row = m_modelList->Append(record->TemplateId);
    // Checking a row from code sends no check event in wxWidgets, so filling the list does not run
    // OnModelChecked.
    m_modelList->Check(row, record->Checked);
  }
  FitModelPane();
  // An open task keeps its own view of the models and must follow the new rows; OnDatabaseChanged
  // does the same for the live task.
  if (m_task) m_task->ReloadModels();
}

// Fits the pane to its names, but to no more than a third of the window, and respects a width the
// user dragged. For a first width of 150 and names needing 260, a client width of 900 allows 300
// and gives 260; at 600 the pane shrinks to 200, and back at 900 it returns to 260.
void OBSampleFrm::FitModelPane() {
  // Only a pane docked at a side has a width of the window's to keep to.
  const wxAuiPaneInfo& pane = m_layoutManager.GetPane(m_modelList);
  const int current = m_layoutManager.GetSideDockWidth(pane);
  if (current <= 0) return;
  // The first width ever seen is the lower bound for the fitted width: with names needing only 90
  // and a first width of 150, the pane stays at 150 unless a third of the window is less.
  if (m_modelPaneWidthFirst == 0) m_modelPaneWidthFirst = current;
  // The docking manager changes a dock's width only when the user drags its divider or
  // docks the pane anew: a width other than the one given here is the user's choice.
  if (m_modelPaneWidthGiven > 0 && current != m_modelPaneWidthGiven) m_modelPaneWidthDragged = current;
  // Once the user has dragged the divider, the names no longer count. The dragged width is kept
  // unclipped: dragged to 350 in a window of 900 the pane gets 300, and in one of 1200 it gets its
  // 350 again.
  const int natural = m_modelPaneWidthDragged > 0 ? m_modelPaneWidthDragged
                                                  : std::max(ModelNamesWidth(), m_modelPaneWidthFirst);
  // Also a window narrower than before takes the pane back to its third.
  const int wanted = std::min(natural, GetClientSize().x / 3);
  // Stored before the early return as well. If it stayed 0 after a call that changed nothing, the
  // next call could not recognise a drag, as the test above needs a given width greater than 0.
  m_modelPaneWidthGiven = wanted;
  if (wanted == current) return;
  m_layoutManager.SetSideDockWidth(pane, wanted);
  m_layoutManager.Update();
}

int OBSampleFrm::ModelNamesWidth() {
  // The list's best size is GTK's measure of its check boxes and names; a vertical scroll
  // bar may take its share too.
  m_modelList->InvalidateBestSize();
  // GetMetric returns -1 where the platform does not know the value, hence the max with 0 below: a
  // best width of 240 gives 256 with a bar of 16, and 240, not 239, with an unknown one.
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_modelList);
  return m_modelList->GetBestSize().x + std::max(scrollBar, 0);
}

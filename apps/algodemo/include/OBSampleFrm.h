// The program's main window and conductor: it owns the model database, at most one data
// source, at most one task or camera capture, the three view tools and the playback
// timer, and walks the source picture by picture through the current task into the view.
// Its modes are combinations of those fields (idle, learn, recognize, capturing a source,
// live recognition). Built in OBSampleFrmControls.cpp, state and navigation in
// OBSampleFrm.cpp, the capture, database and dialog commands in OBSampleFrmCommands.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>

#include "Database.h"
#include "LayoutManager.h"
#include "PictureNumbers.h"
#include "wxFrameWatch.h"
#include "IDatabaseChangedListener.h"

class DrawSelectionTool;
class FrameCapturer;
class ImageLoader;
class OBView;
class PanTool;
class RecognizeTask;
class Task;
class TransformTool;
class wxCheckListBox;
class wxComboBox;
class wxHtmlHelpWindow;
class wxStatusBar;
class wxSQLite3Exception;
class wxTimer;
class wxToolBar;

namespace Kestrel {
namespace Images {
class wxKImage;
}
}  // namespace Kestrel

class OBSampleFrm : public wxFrame, public IDatabaseChangedListener {
 public:
  // Window and command ids; menu items and toolbar tools of one command share its id.
  enum {
    ID_FRAME = 1,
    ID_LEARN = 1002,
    ID_RECOGNIZE = 1003,
    ID_EXIT = 1004,
    ID_OPTIONS = 1011,
    ID_ABOUT = 1012,
    ID_MAIN_TOOLBAR = 1013,
    ID_NAVIGATION_TOOLBAR = 1014,
    ID_TOOLS_TOOLBAR = 1015,
    ID_LEARN_BUTTON = 1016,
    ID_RECOGNIZE_BUTTON = 1017,
    ID_LIVE_RECOGNITION = 1018,
    ID_PREVIOUS = 1019,
    ID_NEXT = 1020,
    ID_PLAY = 1021,
    ID_STOP = 1022,
    ID_MARK_INVALID = 1023,
    ID_RELOAD = 1024,
    ID_PAN_TOOL = 1025,
    ID_TRANSFORM_TOOL = 1026,
    ID_SHAPE_TOOL = 1027,
    ID_ADD_TO_DATABASE = 1028,
    ID_REMOVE_FROM_DATABASE = 1029,
    ID_CLEAR_DATABASE = 1030,
    ID_ZOOM_IN = 1031,
    ID_ZOOM_OUT = 1032,
    ID_HOW_TO = 1033,
    ID_FINISH_CAPTURE = 1034,
    ID_IMAGE_NUMBER = 1036,
    ID_MODEL_LIST = 1037,
    ID_PLAYBACK_TIMER = 1043,
  };
  // What a data source is being chosen for.
  enum { PENDING_LIVE = 0, PENDING_LEARN = 1, PENDING_RECOGNIZE = 2 };

  static const wxString IdleTitle;
  // The picture-number box's narrowest width; it grows for numbers that need more.
  static constexpr int kImageNumberWidth = 60;

  OBSampleFrm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);
  ~OBSampleFrm() override;

  // Ends everything and returns to idle; false when the current task refuses to end.
  bool Reset(bool ask);
  // Resets, lets the user choose a source of the kind selected in the source choice and
  // opens it; true only when an image source is ready (a camera records first).
  bool ChooseSource();
  // Starts learn (1) or recognize (2) mode on the current source.
  void SetMode(int32_t mode);
  // Shows picture `index` of the source through the task.
  void GoTo(int32_t index);
  // Refills the image-number list from the source and shows picture 0.
  void RefreshImageList();
  // Makes the tool of tools-toolbar item `id` the view's tool.
  void SetTool(int32_t id);

  bool ProcessEvent(wxEvent& event) override;
  void OnDatabaseChanged() override;

  // The parts the program's tests and its demonstration look at.
  OBView* GetView() const { return m_view; }
  wxCheckListBox* GetModelList() const { return m_modelList; }
  wxToolBar* GetMainToolbar() const { return m_mainToolbar; }
  wxToolBar* GetNavigationToolbar() const { return m_navigationToolbar; }
  wxToolBar* GetToolsToolbar() const { return m_toolsToolbar; }
  wxMenu* GetToolsMenu() const { return m_toolsMenu; }
  wxComboBox* GetSourceChoice() const { return m_sourceChoice; }
  wxComboBox* GetImageNumber() const { return m_imageNumber; }
  wxTimer* GetPlaybackTimer() const { return m_playbackTimer; }
  FrameCapturer* GetCapture() const { return m_capture; }
  ImageLoader* GetSource() const { return m_source; }
  Task* GetTask() const { return m_task; }
  int32_t GetCurrentIndex() const { return m_currentIndex; }
  int32_t GetPendingMode() const { return m_pendingMode; }
  Database& GetDatabase() { return m_database; }
  wxAuiManager& GetLayoutManager() { return m_layoutManager; }
  wxHtmlHelpController& GetHelpController() { return m_helpController; }
  PanTool* GetPanTool() const { return m_panTool; }
  TransformTool* GetTransformTool() const { return m_transformTool; }
  DrawSelectionTool* GetShapeTool() const { return m_shapeTool; }

 private:
  void CreateControls();
  void CreateMainToolbar();
  void CreateNavigationToolbar();
  void CreateToolsToolbar();
  void CreateMenuBar();
  void CreateCapturePanel();
  void CreateHelpPane();
  void FillModelList();
  // Reads the model database into the list when it has not been read yet (another
  // program held it locked); false, after telling the user, when it still cannot be.
  bool ReadDatabase();
  // Tells the user that a change of the model database failed and what was not done.
  void ReportDatabaseFailure(const wxSQLite3Exception& failure, const wxString& notDone);
  // Makes the Database pane as wide as its longest model name needs, or as the user
  // dragged it, within a third of the window.
  void FitModelPane();
  int ModelNamesWidth();
  // Enables or disables a command in the menu bar and in the toolbar that carries it.
  void EnableCommand(wxToolBar* toolbar, int id, bool enable);
  void ShowCapturePane(bool show);
  // Starts `capture` (owned from here on) as the frame's capture; false when it did not start.
  bool StartCapture(FrameCapturer* capture);
  void DestroySource();
  void DestroyCapture();
  // The capture's picture turned not live (no frame for a while, or a failed fetch) or
  // live again: the notice and the labels follow.
  void ShowCameraLive(bool live);
  void ShowImageOfTask(int32_t index, Kestrel::Images::wxKImage* image);
  // Names the models that a new recognition task had to leave out, if any.
  void ReportDamagedModels(const RecognizeTask& task);
  // Widens the picture-number box until the largest of `count` numbers fits in it.
  void FitImageNumber(int count);
  // Shows picture `index` of `count` in the picture-number box, with the numbers around
  // it in its list.
  void ShowPictureNumber(int32_t index, int32_t count);
  void ClearPictureNumbers();

  // Navigation and mode commands.
  void OnLearn(wxCommandEvent& event);
  void OnRecognize(wxCommandEvent& event);
  void OnPrevious(wxCommandEvent& event);
  void OnNext(wxCommandEvent& event);
  void OnPlay(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  void OnMarkInvalid(wxCommandEvent& event);
  void OnReload(wxCommandEvent& event);
  void OnToolChosen(wxCommandEvent& event);
  void OnZoomIn(wxCommandEvent& event);
  void OnZoomOut(wxCommandEvent& event);
  void OnImageNumber(wxCommandEvent& event);
  void OnPlaybackTick(wxTimerEvent& event);

  // Capture, database and dialog commands.
  void OnLiveRecognition(wxCommandEvent& event);
  void OnFinishCapture(wxCommandEvent& event);
  void OnFrameCaptured(wxCommandEvent& event);
  void OnModelChecked(wxCommandEvent& event);
  void OnAddToDatabase(wxCommandEvent& event);
  void OnRemoveFromDatabase(wxCommandEvent& event);
  void OnClearDatabase(wxCommandEvent& event);
  void OnOptions(wxCommandEvent& event);
  void OnHowTo(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  OBView* m_view = nullptr;
  wxCheckListBox* m_modelList = nullptr;
  wxToolBar* m_mainToolbar = nullptr;
  wxToolBar* m_navigationToolbar = nullptr;
  wxToolBar* m_toolsToolbar = nullptr;
  wxMenu* m_toolsMenu = nullptr;
  wxComboBox* m_sourceChoice = nullptr;
  wxComboBox* m_imageNumber = nullptr;
  // The numbers around the picture shown that the picture-number list holds.
  PictureNumbers::Span m_pictureNumbers;
  wxMenuBar* m_menuBar = nullptr;
  wxTimer* m_playbackTimer = nullptr;
  wxStatusBar* m_statusBar = nullptr;
  FrameCapturer* m_capture = nullptr;
  // Watches the capture's frames; the camera's text of the last failed fetch, if any.
  std::unique_ptr<Kestrel::Gui::FrameWatch> m_frameWatch;
  wxString m_cameraFailure;
  ImageLoader* m_source = nullptr;
  int32_t m_currentIndex = -1;
  PanTool* m_panTool = nullptr;
  TransformTool* m_transformTool = nullptr;
  DrawSelectionTool* m_shapeTool = nullptr;
  Task* m_task = nullptr;
  // The recognition task inside a live capture (owned by the capture): it reloads its
  // models after the database changed, like the frame's own task.
  RecognizeTask* m_liveTask = nullptr;
  int32_t m_pendingMode = PENDING_LEARN;
  Database m_database;
  LayoutManager m_layoutManager;
  // The Database pane's widths: the one FitModelPane gave it last, the one the docking
  // manager first gave it (no fit makes it narrower), and the one the user dragged it
  // to (0 until a drag).
  int m_modelPaneWidthGiven = 0;
  int m_modelPaneWidthFirst = 0;
  int m_modelPaneWidthDragged = 0;
  wxHtmlHelpController m_helpController;
  wxHtmlHelpWindow* m_helpWindow = nullptr;
  // Above zero while a picture is processed or a dialog of the frame is open: timers
  // fire inside modal loops, and a playback tick then must not start another walk.
  int m_busy = 0;

  wxDECLARE_EVENT_TABLE();
};

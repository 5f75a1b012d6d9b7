// The main window's state, modes and navigation: reset, choosing a source, the modes,
// the walk through the source, the tools and the exception-reporting dispatch.
#include "OBSampleFrm.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/wxsqlite3.h>

#include "AppEngine.h"
#include "EngineWork.h"
#include "FrameCapturer.h"
#include "ImageDirectoryLoader.h"
#include "ImageFileLoader.h"
#include "ImageLoader.h"
#include "KImage.h"
#include "LearnTask.h"
#include "OBView.h"
#include "PictureLimit.h"
#include "Messages.h"
#include "ProgramMessages.h"
#include "RecognizeTask.h"
#include "DrawSelectionTool.h"
#include "PanTool.h"
#include "Tool.h"
#include "TransformTool.h"
#include "VideoLoader.h"
#include "wxKException.h"
#include "wxKImage.h"

namespace {

// Counts a dialog or a picture's processing for as long as it lasts, also when it throws.
class BusyScope {
 public:
  explicit BusyScope(int& busy) : busy_(busy) { busy_++; }
  ~BusyScope() { busy_--; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  int& busy_;
};

const int kNavigationCommands[] = {OBSampleFrm::ID_PREVIOUS,     OBSampleFrm::ID_NEXT,
                                   OBSampleFrm::ID_PLAY,         OBSampleFrm::ID_STOP,
                                   OBSampleFrm::ID_MARK_INVALID, OBSampleFrm::ID_RELOAD};
const int kToolCommands[] = {OBSampleFrm::ID_PAN_TOOL, OBSampleFrm::ID_TRANSFORM_TOOL, OBSampleFrm::ID_SHAPE_TOOL};

}  // namespace

bool OBSampleFrm::ProcessEvent(wxEvent& event) {
  try {
    return wxFrame::ProcessEvent(event);
  } catch (...) {
    // Inside a wait for engine work the report would run in the wait's own loop, under
    // its progress display: the work's run reports it once the wait is over.
    if (EngineWork::DeferFailure(std::current_exception())) return true;
    BusyScope busy(m_busy);
    ShowCaughtFailure();
    return true;
  }
}

bool OBSampleFrm::Reset(bool ask) {
  if (m_task) {
    if (!m_task->Finish(this, ask)) return false;
    delete m_task;
    m_task = nullptr;
  }
  m_playbackTimer->Stop();
  SetTitle(IdleTitle);
  m_view->Clear();
  m_view->SetTask(nullptr);
  m_statusBar->SetStatusText(wxEmptyString, 0);
  m_statusBar->SetStatusText(wxEmptyString, 1);
  ClearPictureNumbers();
  m_imageNumber->Disable();
  m_database.CheckedChangedListener = nullptr;
  ShowCapturePane(false);
  DestroySource();
  DestroyCapture();
  m_menuBar->Enable(ID_OPTIONS, true);
  for (int id : kNavigationCommands) EnableCommand(m_navigationToolbar, id, false);
  for (int id : kToolCommands) EnableCommand(m_toolsToolbar, id, false);
  m_menuBar->Enable(ID_ADD_TO_DATABASE, false);
  SetTool(ID_PAN_TOOL);
  Layout();
  m_view->SetFocus();
  m_helpController.Display("index.html");
  return true;
}

bool OBSampleFrm::ChooseSource() {
  if (!Reset(true)) return false;
  RefreshImageList();
  const int choice = m_sourceChoice->GetSelection();
  if (choice == 3) {
    // The camera records first; the mode is entered once the capture has finished.
    StartCapture(new FrameCapturer(this, nullptr));
    return false;
  }
  std::unique_ptr<ImageLoader> source;
  const char* failure = nullptr;
  switch (choice) {
    case 0:
      source = std::make_unique<ImageFileLoader>();
      failure = "Failed to load selected image(s).";
      break;
    case 1:
      source = std::make_unique<ImageDirectoryLoader>();
      failure = "Failed to load images from the selected directory.";
      break;
    case 2:
      source = std::make_unique<VideoLoader>();
      failure = "Failed to load video from the selected directory.";
      break;
    default:
      return false;
  }
  if (!source->ChooseSource(this)) {
    if (choice != 2) RefreshImageList();
    return false;
  }
  m_source = source.release();
  if (m_source->Open()) return true;
  {
    BusyScope busy(m_busy);
    ShowMessage(failure);
  }
  DestroySource();
  return false;
}

void OBSampleFrm::SetMode(int32_t mode) {
  if (mode == PENDING_LEARN || mode == PENDING_RECOGNIZE) {
    const bool learning = mode == PENDING_LEARN;
    m_imageNumber->Enable();
    for (int id : kNavigationCommands)
      EnableCommand(m_navigationToolbar, id, learning || (id != ID_MARK_INVALID && id != ID_RELOAD));
    if (learning) {
      for (int id : kToolCommands) EnableCommand(m_toolsToolbar, id, true);
      m_menuBar->Enable(ID_ADD_TO_DATABASE, true);
    }
    // The view must not keep the task replaced here.
    m_view->SetTask(nullptr);
    m_view->SetShapes(nullptr);
    Task* task;
    if (learning) {
      task = new LearnTask(m_source->GetCount(), &m_database);
    } else {
      RecognizeTask* recognition = new RecognizeTask(m_source->GetCount(), &m_database);
      m_database.CheckedChangedListener = recognition;
      task = recognition;
      ReportDamagedModels(*recognition);
    }
    delete m_task;
    m_task = task;
    if (learning) SetTool(ID_SHAPE_TOOL);
    RefreshImageList();
    SetTitle(IdleTitle + (learning ? " - Learn" : " - Recognize"));
    m_helpController.Display(learning ? "learn.html" : "recognize.html");
    // The source's dialog took the focus; the picture's keys need it on the view.
    m_view->SetFocus();
  } else {
    SetTitle(IdleTitle);
  }
  Refresh(true);
}

bool OBSampleFrm::ReadDatabase() {
  if (m_database.IsLoaded()) return true;
  try {
    m_database.Load();
  } catch (const wxSQLite3Exception& failure) {
    FillModelList();
    ReportDatabaseFailure(failure,
                          "no models were read. The program goes on without them and reads the file again at "
                          "the next Recognize, Add or Remove.");
    return false;
  }
  FillModelList();
  return true;
}

void OBSampleFrm::ReportDatabaseFailure(const wxSQLite3Exception& failure, const wxString& notDone) {
  BusyScope busy(m_busy);
  ShowMessage(DescribeDatabaseFailure(failure, m_database.GetPath(), notDone));
}

void OBSampleFrm::ReportDamagedModels(const RecognizeTask& task) {
  const wxString damaged = task.DescribeDamagedModels();
  if (damaged.empty()) return;
  BusyScope busy(m_busy);
  ShowMessage(damaged);
}

void OBSampleFrm::RefreshImageList() {
  ClearPictureNumbers();
  const int count = m_source ? m_source->GetCount() : 0;
  // The list holds only the numbers around the picture shown: the others are typed.
  if (count >= 1)
    m_imageNumber->SetToolTip(wxString::Format("Picture 1 to %d: choose or type its number and press Enter", count));
  FitImageNumber(count);
  GoTo(0);
}

void OBSampleFrm::ClearPictureNumbers() {
  m_imageNumber->Clear();
  m_imageNumber->UnsetToolTip();
  m_pictureNumbers = PictureNumbers::Span();
}

void OBSampleFrm::ShowPictureNumber(int32_t index, int32_t count) {
  const PictureNumbers::Span span = PictureNumbers::Follow(m_pictureNumbers, count, index + 1);
  if (span != m_pictureNumbers) {
    wxArrayString entries;
    for (int number : PictureNumbers::Entries(span, count)) entries.Add(wxString::Format("%d", number));
    m_imageNumber->Set(entries);
    m_pictureNumbers = span;
  }
  // Shown as the list's chosen entry, GTK opens the list with it under the box.
  const wxString number = wxString::Format("%d", index + 1);
  const int entry = m_imageNumber->FindString(number);
  if (entry != wxNOT_FOUND)
    m_imageNumber->SetSelection(entry);
  else
    m_imageNumber->SetValue(number);
}

void OBSampleFrm::FitImageNumber(int count) {
  // The box keeps its construction width unless the largest number needs more.
  const wxString largest = wxString::Format("%d", std::max(count, 1));
  const wxSize needed = m_imageNumber->GetSizeFromTextSize(m_imageNumber->GetTextExtent(largest));
  const int width = std::max(kImageNumberWidth, needed.x);
  if (m_imageNumber->GetSize().x == width) return;
  m_imageNumber->SetMinSize(wxSize(width, -1));
  m_imageNumber->SetSize(wxSize(width, -1));
  // The toolbar lays its controls out again, and its pane grows with it.
  m_navigationToolbar->Realize();
  m_layoutManager.GetPane(m_navigationToolbar).BestSize(m_navigationToolbar->GetBestSize());
  m_layoutManager.Update();
}

void OBSampleFrm::GoTo(int32_t index) {
  BusyScope busy(m_busy);
  const int32_t count = m_source ? m_source->GetCount() : 0;
  if (!m_task || count < 1) {
    m_view->SetImage(nullptr);
    m_view->SetShapes(nullptr);
    m_view->SetTask(nullptr);
    m_statusBar->SetStatusText("No images loaded", 1);
    m_view->Refresh(true);
    return;
  }
  index = std::clamp(index, 0, count - 1);
  std::unique_ptr<Kestrel::Images::wxKImage> image;
  wxString failure;
  try {
    image.reset(m_source->GetImage(index));
  } catch (Kestrel::wxKException* exception) {
    // An unreadable picture is reported once, here, and the walk goes on past it: left
    // to the dispatch, the index would stay and every playback tick would report it again.
    failure = exception->GetMessage();
    delete exception;
  }
  // A picture too large for the work is refused before the view or the task sees it,
  // and its memory goes back at once.
  wxString refusal;
  if (image) refusal = PictureLimit::RefusalFor(m_source->GetName(index), image->GetWidth(), image->GetHeight());
  if (!refusal.empty()) image.reset();
  // The task may replace the list the view draws: the view lets go of it first.
  m_view->SetShapes(nullptr);
  m_view->SetImage(image.get());
  if (!refusal.empty()) {
    m_statusBar->SetStatusText("Picture too large.", 0);
    ShowMessage(refusal);
    m_view->SetTask(nullptr);
  } else if (!image) {
    m_statusBar->SetStatusText("Error while loading frame.", 0);
    wxString text = "Failed to load frame. Most likely the file was not found or format is invalid.";
    if (!failure.empty()) text += "\n" + failure;
    ShowMessage(text);
    m_view->SetShapes(nullptr);
    m_view->SetTask(nullptr);
  } else {
    ShowImageOfTask(index, image.get());
  }
  m_currentIndex = index;
  m_statusBar->SetStatusText(wxString::Format("(%d / %d) %s", index + 1, count, m_source->GetName(index)), 1);
  ShowPictureNumber(index, count);
  m_view->Refresh(true);
}

void OBSampleFrm::ShowImageOfTask(int32_t index, Kestrel::Images::wxKImage* image) {
  HKObject handle = image->GetHandle();
  uint32_t width = 0, height = 0;
  Kestrel::wxKCheck(KImageGetWidth(handle, &width));
  Kestrel::wxKCheck(KImageGetHeight(handle, &height));
  OBImageSize size;
  size.Width = static_cast<int32_t>(width);
  size.Height = static_cast<int32_t>(height);
  g_engine->GetRecognition()->SetTrackingImageSize(size);
  ShapeList* shapes = nullptr;
  // Learning the picture left and recognising this one can take a while: the window
  // keeps painting meanwhile, with input disabled.
  EngineWork::Run(
      [&]() {
        m_task->SetImage(index, image);
        shapes = m_task->GetShapes();
      },
      "Processing the picture...");
  m_view->SetShapes(shapes);
  m_view->SetTask(m_task);
  const size_t found = shapes ? shapes->Items.size() : 0;
  m_statusBar->SetStatusText(
      found > 0 ? wxString::Format("Found %d object(s)", static_cast<int>(found)) : wxString("No objects found"), 0);
}

void OBSampleFrm::SetTool(int32_t id) {
  Tool* tool = static_cast<Tool*>(m_toolsToolbar->GetToolClientData(id));
  m_view->SetTool(tool);
  if (!m_toolsMenu->IsChecked(id)) m_toolsMenu->Check(id, true);
  if (!m_toolsToolbar->GetToolState(id)) m_toolsToolbar->ToggleTool(id, true);
}

void OBSampleFrm::EnableCommand(wxToolBar* toolbar, int id, bool enable) {
  toolbar->EnableTool(id, enable);
  m_menuBar->Enable(id, enable);
}

void OBSampleFrm::ShowCapturePane(bool show) {
  m_layoutManager.GetPane("finish_capture").Show(show);
  m_layoutManager.Update();
}

bool OBSampleFrm::StartCapture(FrameCapturer* capture) {
  DestroyCapture();
  m_capture = capture;
  bool started = false;
  try {
    started = m_capture->Start();
  } catch (...) {
    DestroyCapture();
    throw;
  }
  if (!started) {
    DestroyCapture();
    return false;
  }
  m_menuBar->Enable(ID_OPTIONS, false);
  m_cameraFailure.clear();
  m_frameWatch->Start();
  // The view hands Enter and Escape to the capture, which ends it.
  m_view->SetTask(m_capture);
  m_view->SetFocus();
  ShowCapturePane(true);
  Layout();
  return true;
}

void OBSampleFrm::DestroySource() {
  delete m_source;
  m_source = nullptr;
}

void OBSampleFrm::DestroyCapture() {
  if (!m_capture) return;
  m_frameWatch->Stop();
  m_view->SetNotice(wxEmptyString);
  // A live capture's recognition task listens to the database and may be the view's.
  m_database.CheckedChangedListener = nullptr;
  m_view->SetTask(nullptr);
  m_view->SetShapes(nullptr);
  m_liveTask = nullptr;
  delete m_capture;
  m_capture = nullptr;
}

void OBSampleFrm::OnLearn(wxCommandEvent&) {
  m_pendingMode = PENDING_LEARN;
  if (ChooseSource()) SetMode(PENDING_LEARN);
}

void OBSampleFrm::OnRecognize(wxCommandEvent&) {
  ReadDatabase();
  m_pendingMode = PENDING_RECOGNIZE;
  if (ChooseSource()) SetMode(PENDING_RECOGNIZE);
}

void OBSampleFrm::OnPrevious(wxCommandEvent&) {
  if (m_source && m_currentIndex > 0) GoTo(m_currentIndex - 1);
  // The picture's processing disabled the window and the focus went with it: the
  // picture's keys (Delete above all) must work without a click that adds a corner.
  m_view->SetFocus();
}

void OBSampleFrm::OnNext(wxCommandEvent&) {
  if (m_source && m_currentIndex < m_source->GetCount() - 1) GoTo(m_currentIndex + 1);
  m_view->SetFocus();
}

void OBSampleFrm::OnPlay(wxCommandEvent&) { m_playbackTimer->Start(500); }

void OBSampleFrm::OnStop(wxCommandEvent&) { m_playbackTimer->Stop(); }

void OBSampleFrm::OnMarkInvalid(wxCommandEvent&) {
  if (!m_task) return;
  m_view->SetShapes(nullptr);
  m_task->MarkInvalid();
  m_view->SetShapes(m_task->GetShapes());
  m_view->Refresh(true);
}

void OBSampleFrm::OnReload(wxCommandEvent&) {
  if (!m_task) return;
  m_task->Reload();
  m_view->Refresh(true);
}

void OBSampleFrm::OnToolChosen(wxCommandEvent& event) { SetTool(event.GetId()); }

void OBSampleFrm::OnZoomIn(wxCommandEvent&) { m_view->ZoomIn(); }

void OBSampleFrm::OnZoomOut(wxCommandEvent&) { m_view->ZoomOut(); }

void OBSampleFrm::OnImageNumber(wxCommandEvent& event) {
  long value = 0;
  if (!event.GetString().ToLong(&value, 10)) return;
  const long k = value - 1;
  if (k < 0 || k == m_currentIndex) return;
  GoTo(static_cast<int32_t>(std::min<long>(k, INT32_MAX)));
}

void OBSampleFrm::OnPlaybackTick(wxTimerEvent&) {
  // Ticks arrive inside the modal loops of the walk's own dialogs and while a picture is
  // being processed: those are skipped, the next tick after them goes on.
  if (m_busy > 0 || EngineWork::IsRunning()) return;
  if (!m_source || !m_playbackTimer->IsRunning()) return;
  const int32_t last = m_source->GetCount() - 1;
  GoTo(m_currentIndex >= last ? 0 : m_currentIndex + 1);
}

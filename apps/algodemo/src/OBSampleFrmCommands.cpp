// The main window's capture, database and dialog commands and its closing.
#include <memory>

#include <wx/checklst.h>
#include <wx/config.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/wxsqlite3.h>

#include "AppEngine.h"
#include "FrameCapturer.h"
#include "FrameCapturerThread.h"
#include "ImageLoader.h"
#include "OBEngine.h"
#include "OBSampleFrm.h"
#include "OBView.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "Messages.h"
#include "ProgramMessages.h"
#include "RecognizeTask.h"
#include "VideoLoader.h"
#include "wxAboutBox.h"
#include "wxKImage.h"
#include "wxKParameters.h"

namespace {

// The version column is as wide as its widest entry or its header, whichever is wider.
void FitColumnToContentsAndHeader(wxListCtrl* list, int column) {
  list->SetColumnWidth(column, wxLIST_AUTOSIZE);
  const int contents = list->GetColumnWidth(column);
  list->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
  if (list->GetColumnWidth(column) < contents) list->SetColumnWidth(column, contents);
}

}  // namespace

void OBSampleFrm::OnLiveRecognition(wxCommandEvent&) {
  ReadDatabase();
  m_pendingMode = PENDING_LIVE;
  if (!Reset(true)) return;
  RefreshImageList();
  RecognizeTask* task = new RecognizeTask(1, &m_database);
  ReportDamagedModels(*task);
  if (!StartCapture(new FrameCapturer(this, task))) return;
  m_liveTask = task;
  m_database.CheckedChangedListener = task;
  SetTitle(IdleTitle + " - Live Recognition");
  m_helpController.Display("liverec.html");
}

void OBSampleFrm::OnFinishCapture(wxCommandEvent& event) {
  if (m_capture)
    m_capture->FinishCapture();
  else
    event.Skip();
}

void OBSampleFrm::OnFrameCaptured(wxCommandEvent& event) {
  // A frame-ready event owns its picture, also when it is dropped.
  std::unique_ptr<Kestrel::Images::wxKImage> frame = TakeCapturedFrame(event);
  if (!m_capture) return;
  switch (event.GetId()) {
    case kFrameReady: {
      if (!m_capture->IsCapturing()) return;
      m_frameWatch->FrameShown();
      if (!m_view->GetNotice().empty()) ShowCameraLive(true);
      m_view->SetShapes(nullptr);
      m_view->SetImage(frame.get());
      m_view->Refresh(true);
      ShapeList* shapes = nullptr;
      m_capture->ProcessFrame(frame.get(), &shapes);
      m_view->SetShapes(shapes);
      break;
    }
    case kFrameCaptureFinished: {
      m_capture->CloseRecording();
      const wxString failure = m_capture->GetFailureMessage();
      std::unique_ptr<ImageLoader> recorded(m_capture->CreateRecordedVideoLoader());
      if (!Reset(false)) return;
      m_source = recorded.release();
      if (m_source) SetMode(m_pendingMode);
      // Told once the window shows what is left, outside this handler of the capture's event.
      if (!failure.empty()) CallAfter([failure]() { ShowMessage(failure); });
      break;
    }
    case kFrameFetchFailed:
      // The capture goes on and tries again; meanwhile the picture is not live.
      m_cameraFailure = event.GetString();
      ShowCameraLive(false);
      break;
    case kFrameCaptureFailed:
      DestroyCapture();
      Reset(false);
      ShowMessage(wxString::Format("Capturing from camera failed: %s", event.GetString()));
      break;
    default:
      break;
  }
}

void OBSampleFrm::ShowCameraLive(bool live) {
  if (!m_capture) return;
  if (live) {
    m_cameraFailure.clear();
    m_view->SetNotice(wxEmptyString);
    m_statusBar->SetStatusText(wxEmptyString, 0);
    return;
  }
  // The labels belong to the frame shown: they go with it.
  m_view->SetShapes(nullptr);
  wxString notice = "No picture from the camera";
  if (!m_cameraFailure.empty()) notice += ": " + m_cameraFailure;
  m_view->SetNotice(notice);
  m_statusBar->SetStatusText(notice, 0);
}

void OBSampleFrm::OnDatabaseChanged() {
  FillModelList();
  // The live capture's task maps check rows to its models as well: without a reload,
  // later check toggles and labels would name the wrong models.
  if (m_liveTask) m_liveTask->ReloadModels();
}

void OBSampleFrm::OnModelChecked(wxCommandEvent&) {
  for (unsigned int row = 0; row < m_modelList->GetCount(); row++)
    m_database.SetChecked(static_cast<int>(row), m_modelList->IsChecked(row));
  m_view->SetShapes(nullptr);
  GoTo(m_currentIndex);
}

void OBSampleFrm::OnAddToDatabase(wxCommandEvent&) { Reset(false); }

void OBSampleFrm::OnRemoveFromDatabase(wxCommandEvent&) {
  if (!ReadDatabase()) return;
  const int row = m_modelList->GetSelection();
  if (row == wxNOT_FOUND) {
    ShowMessage("Please select a model from model database.");
    return;
  }
  if (!AskYesNo("Do you want to remove selected model from the database?", "Remove model")) return;
  const wxString name = m_database.Records[static_cast<size_t>(row)]->TemplateId;
  // The row goes first: when the file refuses, the list, its check marks and the
  // recognition stay exactly as the file is. After the change the tasks reload.
  try {
    m_database.Remove(row);
  } catch (const wxSQLite3Exception& failure) {
    ReportDatabaseFailure(failure, wxString::Format("the model \"%s\" was not removed.", name));
    return;
  }
  m_view->SetShapes(nullptr);
  GoTo(m_currentIndex);
}

void OBSampleFrm::OnClearDatabase(wxCommandEvent&) {
  if (!ReadDatabase()) return;
  if (m_database.Records.empty()) {
    ShowMessage("There are no models in the database.");
    return;
  }
  if (!AskYesNo("Do you want to remove all models from the database?", "Clear database")) return;
  try {
    m_database.Clear();
  } catch (const wxSQLite3Exception& failure) {
    ReportDatabaseFailure(failure, "no model was removed.");
    return;
  }
  m_view->SetShapes(nullptr);
  GoTo(m_currentIndex);
}

void OBSampleFrm::OnOptions(wxCommandEvent&) {
  OptionsDlg dialog(this, 2, "Options", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  if (dialog.ShowModal() != wxID_OK) return;
  Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_GENERALIZATION_THRESHOLD,
                                 static_cast<double>(g_options.GeneralizationThreshold));
  Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD,
                                 static_cast<double>(g_options.MatchingThreshold));
  if (m_source) {
    m_view->SetShapes(nullptr);
    GoTo(m_currentIndex);
  }
  m_view->Refresh(true);
}

void OBSampleFrm::OnHowTo(wxCommandEvent&) {
  m_layoutManager.GetPane("embedded_help").Show();
  m_layoutManager.Update();
}

void OBSampleFrm::OnAbout(wxCommandEvent&) {
  Kestrel::Gui::wxAboutBox* box = new Kestrel::Gui::wxAboutBox(
      this, wxID_ANY, "Orbiscan Technology Algorithm Demo", "2.1.0.0",
      "A demonstration of the toolkit's recognition engine; no warranty of any kind.", "About", wxDefaultPosition,
      wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  // Destroyed on every way out, a library record that cannot be read included.
  std::unique_ptr<Kestrel::Gui::wxAboutBox, void (*)(Kestrel::Gui::wxAboutBox*)> owned(
      box, [](Kestrel::Gui::wxAboutBox* dialog) { dialog->Destroy(); });
  box->AddLibraryInfoProc(Kestrel::Gui::wxKCoreGetInfo);
  box->AddLibraryInfoProc(Kestrel::Gui::wxOBGetInfo);
  box->AddLibraryInfoProc(Kestrel::Gui::wxCameraManGetInfo);
  box->AddLibraryInfoProc(Kestrel::Gui::wxKVideoGetInfo);
  box->AddLibraryInfoProc(Kestrel::Gui::wxKImagesGetInfo);
  box->RefreshLibraries();
  wxListCtrl* list = box->GetLibraryList();
  const int last = list->GetColumnCount() - 1;
  list->SetColumnWidth(0, wxLIST_AUTOSIZE);
  FitColumnToContentsAndHeader(list, 1);
  list->SetColumnWidth(last, wxLIST_AUTOSIZE);
  box->ShowModal();
}

void OBSampleFrm::OnExit(wxCommandEvent&) { Close(true); }

void OBSampleFrm::OnClose(wxCloseEvent& event) {
  if (!Reset(true)) {
    // The learning task refused to end (a model not saved yet): the window stays.
    if (event.CanVeto()) event.Veto();
    return;
  }
  SaveOptions();
  wxConfigBase::Get()->Write("ShowHowToHelp", m_layoutManager.GetPane("embedded_help").IsShown());
  Destroy();
}

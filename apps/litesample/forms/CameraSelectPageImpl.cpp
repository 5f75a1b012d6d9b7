/*
 * Fills the camera page from the camera manager and writes the user's choices back. Control runs
 * from Activate or a refresh into RefreshCameraList, which then loads the formats and IP settings
 * of the selected camera; a click in the list repeats just that last part. Row numbers are the
 * link between screen and data: a camera row is an index into the manager's collection, a format
 * row an index into the camera's format array. Neither list may therefore be sorted or filtered on
 * its own.
 */
#include "CameraSelectPageImpl.h"

#include <vector>

#include <wx/busyinfo.h>
#include <wx/utils.h>

#include "CaptureHolder.h"
#include "VideoFormatChoice.h"
#include "WizardPages.h"
#include "wxKParameters.h"

using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;

namespace {

// Asks twice: a null buffer yields the count, then the sized buffer is filled. The second count
// wins, so if 5 formats were announced and 4 delivered, the vector ends with 4.
std::vector<CameraVideoFormat> ReadVideoFormats(const wxCamera* camera) {
  std::vector<CameraVideoFormat> formats(static_cast<size_t>(camera->GetVideoFormats(nullptr)));
  if (!formats.empty()) formats.resize(static_cast<size_t>(camera->GetVideoFormats(formats.data())));
  return formats;
}

}  // namespace

CameraSelectPageImpl::CameraSelectPageImpl(wxWindow* parent)
    : CameraSelectPage(parent, wxID_ANY, wxDefaultPosition, wxSize(563, 413), wxTAB_TRAVERSAL) {}

// Reading and storing both loop over this table, so a parameter id cannot be paired with different
// fields in the two directions.
std::array<CameraSelectPageImpl::IpField, 4> CameraSelectPageImpl::IpFields() const {
  return {{{CAMERA_PARAM_IP_USER_NAME, m_userNameField},
           {CAMERA_PARAM_IP_PASSWORD, m_passwordField},
           {CAMERA_PARAM_IP_CHANNEL_ID, m_channelIdField},
           {CAMERA_PARAM_IP_CHANNEL_NAME, m_channelNameField}}};
}

// Fetches the collection afresh on each call, so no camera pointer is kept across a reload.
wxCamera* CameraSelectPageImpl::SelectedCamera() const {
  int selection = m_cameraList->GetSelection();
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  if (selection == wxNOT_FOUND || !cameras) return nullptr;
  return cameras->Get(selection);
}

void CameraSelectPageImpl::Activate() {
  g_captureHolder->SetCamera(nullptr);
  RefreshCameraList(false);
}

// Text typed into the IP fields for the previous camera is dropped unless Next stored it.
void CameraSelectPageImpl::OnCameraSelected(wxCommandEvent&) {
  FillVideoFormats();
  LoadIpCameraFields();
}

void CameraSelectPageImpl::OnRefreshClick(wxCommandEvent&) {
  // Both go away on every way out, a failed reload included.
  wxWindowDisabler disabler;
  // Declared after the disabler, so it is destroyed first: the message closes before the windows
  // are enabled again.
  wxBusyInfo busy("Refreshing camera list ...");
  RefreshCameraList(true);
}

void CameraSelectPageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->Close(); }

void CameraSelectPageImpl::RefreshCameraList(bool reloadDevices) {
  wxCamera* current = g_captureHolder->GetCamera();
  // The id, not the object: a reload makes new camera objects.
  wxString currentId = current ? current->GetId() : wxString();
  if (reloadDevices) g_captureHolder->ReloadCameras();

  m_cameraList->Clear();
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  // A null collection counts as empty, which leaves the list without rows or selection.
  int count = cameras ? cameras->GetCount() : 0;
  for (int i = 0; i < count; i++) m_cameraList->Append(cameras->Get(i)->GetId());
  // If the earlier camera is gone, row 0 is taken. The count check avoids selecting a row in an
  // empty list.
  if (!m_cameraList->SetStringSelection(currentId) && count > 0) m_cameraList->SetSelection(0);

  // Selecting a row from code sends no selection event, so the dependent controls must be filled
  // here.
  FillVideoFormats();
  LoadIpCameraFields();
}

void CameraSelectPageImpl::FillVideoFormats() {
  m_formatList->Clear();
  wxCamera* camera = SelectedCamera();
  if (!camera) return;
  std::vector<CameraVideoFormat> formats = ReadVideoFormats(camera);
  VideoFormatChoice choice = ChooseVideoFormat(formats, camera->GetCurrentVideoFormat());
  for (size_t i = 0; i < formats.size(); i++) {
    wxString line = VideoFormatLine(formats[i]);
    // An index outside the list marks no row.
    if (static_cast<int>(i) == choice.recommended) line += " (recommended)";
    m_formatList->Append(line);
  }
  if (!formats.empty()) m_formatList->SetSelection(choice.selected);
}

void CameraSelectPageImpl::LoadIpCameraFields() {
  // Cleared before the camera check, so no values of an earlier camera remain when nothing is
  // selected.
  for (const IpField& ip : IpFields()) ip.field->Clear();
  wxCamera* camera = SelectedCamera();
  if (!camera) return;
  for (const IpField& ip : IpFields()) ip.field->SetValue(Kestrel::wxKGetStringParameter(camera, ip.parameterId));
}

void CameraSelectPageImpl::OnNextClick(wxCommandEvent&) {
  wxCamera* camera = SelectedCamera();
  if (!camera) return;

  int formatIndex = m_formatList->GetSelection();
  // Negative values mean that no format was chosen; the size fallback below tests for them.
  CameraVideoFormat chosen = {-1, -1, -1.0f};
  if (formatIndex != wxNOT_FOUND) {
    // The formats are read again, so the row is checked against the new count: row 4 of a list now
    // holding 4 formats is skipped and the camera keeps its current format.
    std::vector<CameraVideoFormat> formats = ReadVideoFormats(camera);
    if (static_cast<size_t>(formatIndex) < formats.size()) {
      chosen = formats[static_cast<size_t>(formatIndex)];
      camera->SetCurrentVideoFormat(chosen);
    }
  }
  // Empty fields are written too, so clearing a field clears the stored setting. This comes before
  // SetCamera so that capture starts with the new values.
  for (const IpField& ip : IpFields()) Kestrel::wxKSetStringParameter(camera, ip.parameterId, ip.field->GetValue());

  g_captureHolder->SetCamera(camera);

  // Read back after the switch, since the camera's own report takes precedence: 1280 x 720 here
  // beats a chosen 640 x 480, but -1 x -1 gives way to it.
  CameraVideoFormat current = camera->GetCurrentVideoFormat();
  OBImageSize size = {current.Width, current.Height};
  // An IP camera reports -1 x -1 until its stream has told it the size; the format
  // chosen here is then the best knowledge of the frames to come.
  if ((size.Width <= 0 || size.Height <= 0) && chosen.Width > 0 && chosen.Height > 0) size = {chosen.Width, chosen.Height};
  {
    // No page's callback uses the engine now, but the lock costs nothing and keeps the
    // rule simple: every engine call outside start-up holds it.
    wxMutexLocker engine(g_engineMutex);
    g_engine->GetSegmentation()->SetImageSize(size);
    g_engine->GetRecognition()->SetTrackingImageSize(size);
  }
  // The engine lock is released by the block's end, so code run by the page change can take it.
  g_wizard->ShowPage(kCameraSetupPage);
}

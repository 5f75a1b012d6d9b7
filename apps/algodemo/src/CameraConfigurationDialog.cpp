#include "CameraConfigurationDialog.h"

#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ListBoxRows.h"
#include "wxCameraMan.h"
#include "wxKException.h"

using Kestrel::wxKException;
using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;

wxBEGIN_EVENT_TABLE(CameraConfigurationDialog, wxDialog)
  EVT_CHOICE(CameraConfigurationDialog::kCameraChoiceId, CameraConfigurationDialog::OnCameraSelected)
wxEND_EVENT_TABLE()

namespace {

// The camera's formats by the two-call pattern.
std::vector<CameraVideoFormat> FormatsOf(const wxCamera* camera) {
  int32_t count = camera->GetVideoFormats(nullptr);
  std::vector<CameraVideoFormat> formats(static_cast<size_t>(count > 0 ? count : 0));
  if (!formats.empty()) camera->GetVideoFormats(formats.data());
  return formats;
}

bool SameFormat(const CameraVideoFormat& a, const CameraVideoFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && a.FrameRate == b.FrameRate;
}

}  // namespace

wxString CameraConfigurationDialog::FormatLine(const CameraVideoFormat& format) {
  return wxString::Format("%dx%d @ %.2f fps", static_cast<int>(format.Width), static_cast<int>(format.Height),
                          static_cast<double>(format.FrameRate));
}

CameraConfigurationDialog::CameraConfigurationDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& position, const wxSize& size, long style) {
  Create(parent, id, title, position, size, style, "dialog");
  requestedSize_ = GetSize();
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Camera:", wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
            wxALL, 5);
  cameraChoice_ = new wxChoice(this, kCameraChoiceId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, "choice");
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  for (int32_t i = 0; cameras && i < cameras->GetCount(); ++i) cameraChoice_->Append(cameras->Get(i)->GetId());
  if (cameraChoice_->GetCount() > 0) cameraChoice_->SetSelection(0);
  grid->Add(cameraChoice_, 0, wxALL | wxEXPAND, 5);
  grid->Add(new wxStaticText(this, wxID_ANY, "Configuration:", wxDefaultPosition, wxDefaultSize, 0, "staticText"),
            0, wxALL, 5);
  formatList_ = new wxListBox(this, kFormatListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                              wxDefaultValidator, "listBox");
  grid->Add(formatList_, 0, wxALL | wxEXPAND, 5);
  RefreshVideoFormats();
  mainSizer->Add(grid, 1, wxEXPAND, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  okButton_ = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  okButton_->SetDefault();
  cancelButton_ =
      new wxButton(this, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  buttons->Add(okButton_, 0, wxALL, 5);
  buttons->Add(cancelButton_, 0, wxALL, 5);
  mainSizer->Add(buttons, 0, wxEXPAND, 5);
  SetSizer(mainSizer);
  FitToFormats();
  // Once shown the list's rows can be measured, before GTK lays the dialog out again
  // with them: it is fitted to them then.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) FitToFormats();
  });
}

void CameraConfigurationDialog::FitToFormats() {
  // The size asked for was measured with GTK2's smaller fonts; GTK3's would cut the
  // format lines off, so the dialog grows to what its controls need.
  wxSize fitting = requestedSize_;
  // The list is as tall as its lines: a shorter one gets a scroll bar with less room
  // than GTK needs for it.
  formatList_->SetMinSize(wxDefaultSize);  // the list's best size would include the last one
  formatList_->SetMinSize(wxSize(-1, ListBoxHeightForRows(formatList_)));
  fitting.IncTo(GetBestSize());
  SetSize(fitting);
  Layout();
}

void CameraConfigurationDialog::OnCameraSelected(wxCommandEvent&) {
  // A failure here would leave the dialog's own event handler, where nothing reports
  // it: say it as the capture does, and leave the list empty so that OK gives up.
  try {
    RefreshVideoFormats();
    FitToFormats();
  } catch (wxKException* e) {
    formatList_->Clear();
    wxMessageBox(wxString::Format("Could not start capturing from camera: %s", e->GetMessage()), "Message",
                 wxOK | wxCENTRE);
    delete e;
  }
}

void CameraConfigurationDialog::RefreshVideoFormats() {
  formatList_->Clear();
  int selection = cameraChoice_->GetSelection();
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  if (selection < 0 || !cameras || selection >= cameras->GetCount()) return;
  wxCamera* camera = cameras->Get(selection);
  CameraVideoFormat current = camera->GetCurrentVideoFormat();
  std::vector<CameraVideoFormat> formats = FormatsOf(camera);
  int currentIndex = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    formatList_->Append(FormatLine(formats[i]));
    if (SameFormat(formats[i], current)) currentIndex = static_cast<int>(i);
  }
  if (!formats.empty()) formatList_->SetSelection(currentIndex);
}

bool CameraConfigurationDialog::GetSelection(wxCamera** camera, CameraVideoFormat* format) {
  int cameraIndex = cameraChoice_->GetSelection();
  int formatIndex = formatList_->GetSelection();
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  if (cameraIndex < 0 || formatIndex < 0 || !cameras || cameraIndex >= cameras->GetCount()) return false;
  wxCamera* chosen = cameras->Get(cameraIndex);
  std::vector<CameraVideoFormat> formats = FormatsOf(chosen);
  // The camera's list may have become shorter since the dialog was filled: nothing
  // that it no longer offers is chosen.
  if (static_cast<size_t>(formatIndex) >= formats.size()) return false;
  *camera = chosen;
  *format = formats[static_cast<size_t>(formatIndex)];
  return true;
}

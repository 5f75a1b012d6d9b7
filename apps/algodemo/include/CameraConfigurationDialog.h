// The modal dialog in which the user picks the camera to capture from and one of its
// video formats. It lists the device manager's cameras (initialised by its creator) and
// changes nothing in them.
#pragma once

#include <wx/dialog.h>

#include "KCameraDriver.h"

class wxButton;
class wxChoice;
class wxListBox;

namespace Kestrel {
namespace DeviceManager {
class wxCamera;
}
}  // namespace Kestrel

class CameraConfigurationDialog : public wxDialog {
 public:
  enum { kCameraChoiceId = 0, kFormatListId = 1 };

  CameraConfigurationDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                            const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                            long style = wxDEFAULT_DIALOG_STYLE);

  // False when no camera or no format is selected (a camera without formats).
  bool GetSelection(Kestrel::DeviceManager::wxCamera** camera, CameraVideoFormat* format);

  // The text of a format line, "640x480 @ 30.00 fps".
  static wxString FormatLine(const CameraVideoFormat& format);

 private:
  void OnCameraSelected(wxCommandEvent& event);
  void RefreshVideoFormats();
  // Makes the format list tall enough for its lines and the dialog for its controls.
  void FitToFormats();

  wxChoice* cameraChoice_ = nullptr;
  wxListBox* formatList_ = nullptr;
  wxButton* okButton_ = nullptr;
  wxButton* cancelButton_ = nullptr;
  wxSize requestedSize_;  // the creator's, which the dialog keeps where its controls fit

  wxDECLARE_EVENT_TABLE();
};

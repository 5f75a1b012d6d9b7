#include "FrameCapturer.h"

#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "AppEngine.h"
#include "CameraConfigurationDialog.h"
#include "Choosers.h"
#include "KVideoWriter.h"
#include "OBEngine.h"
#include "OBRec.h"
#include "VideoLoader.h"
#include "wxKException.h"

using Kestrel::wxKCheck;
using Kestrel::wxKException;
using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;
using Kestrel::Images::wxKImage;
using Kestrel::Video::wxKVideoWriter;

namespace {

// The writer's rate whatever the camera says: it needs at least 1, and a camera may
// not know its rate (-1).
const double kRecordingFrameRate = 30.0;

void ShowMessage(const wxString& text) { wxMessageBox(text, "Message", wxOK | wxCENTRE); }

}  // namespace

FrameCapturer::FrameCapturer(wxWindow* mainFrame, Task* innerTask) : mainFrame_(mainFrame), innerTask_(innerTask) {}

FrameCapturer::~FrameCapturer() {
  // The thread uses the camera until it returns: join it before the writer and the
  // device manager go.
  if (thread_) {
    thread_->RequestSilentStop();
    thread_->Wait();
    thread_.reset();
  }
  CloseRecording();
  ReleaseDeviceManager();
  innerTask_.reset();
}

void FrameCapturer::ReleaseDeviceManager() {
  if (!deviceManagerHeld_) return;
  deviceManagerHeld_ = false;
  wxCameraMan::Uninitialize();
}

bool FrameCapturer::Start() {
  if (thread_ || started_) return false;
  started_ = true;
  try {
    return StartCapturing();
  } catch (wxKException* e) {
    ShowMessage(wxString::Format("Could not start capturing from camera: %s", e->GetMessage()));
    ReleaseDeviceManager();
    delete e;
    return false;
  }
}

bool FrameCapturer::StartCapturing() {
  wxCameraMan::Initialize();
  deviceManagerHeld_ = true;
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  if (!cameras || cameras->GetCount() <= 0) {
    ShowMessage("No cameras found.");
    ReleaseDeviceManager();
    return false;
  }

  CameraVideoFormat format = {};
  {
    CameraConfigurationDialog dialog(mainFrame_, wxID_ANY, "Camera Configuration", wxDefaultPosition,
                                     wxSize(246, 193), wxDEFAULT_DIALOG_STYLE);
    if (dialog.ShowModal() != wxID_OK || !dialog.GetSelection(&camera_, &format)) {
      camera_ = nullptr;
      ReleaseDeviceManager();
      return false;
    }
  }

  if (!innerTask_ && (!ChooseRecording() || !CreateWriter(format))) {
    ReleaseDeviceManager();
    return false;
  }

  // The listed format as it stands: the device manager accepts only a format the camera
  // offers, so a rate of -1 must not be replaced here (the writer has its own rate).
  camera_->SetCurrentVideoFormat(format);

  thread_ = std::make_unique<FrameCapturerThread>(camera_, mainFrame_);
  if (thread_->Create() != wxTHREAD_NO_ERROR) {
    thread_.reset();
    return false;
  }
  thread_->Run();
  return true;
}

bool FrameCapturer::ChooseRecording() {
  FileRequest request;
  request.parent = mainFrame_;
  request.message = "Save captured video";
  request.wildcard = "AVI Files|*.avi";
  request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
  wxArrayString chosen;
  if (!ChooseFiles(request, &chosen) || chosen.IsEmpty()) return false;
  fileName_ = chosen[0];
  // The writer picks the container from the name: without an extension no file could
  // be written at all.
  if (!wxFileName(fileName_).HasExt()) fileName_ += ".avi";
  return true;
}

bool FrameCapturer::CreateWriter(const CameraVideoFormat& format) {
  try {
    writer_ = std::make_unique<wxKVideoWriter>(fileName_, format.Width, format.Height, kRecordingFrameRate);
  } catch (wxKException* e) {
    // The writer says why the file cannot be made, not which file: the user is told both.
    ShowMessage(wxString::Format("Could not start capturing from camera: %s:\n%s", e->GetMessage(), fileName_));
    delete e;
    return false;
  }
  recordingSize_ = wxSize(format.Width, format.Height);
  return true;
}

void FrameCapturer::ProcessFrame(wxKImage* frame, ShapeList** shapes) {
  *shapes = nullptr;
  if (innerTask_) {
    OBImageSize size = {static_cast<int32_t>(frame->GetWidth()), static_cast<int32_t>(frame->GetHeight())};
    wxKCheck(OBRecSetTrackingImageSize(g_engine->GetHandle(), &size));
    innerTask_->SetImage(0, frame);
    *shapes = innerTask_->GetShapes();
    if (thread_) thread_->FrameConsumed();
    return;
  }
  if (!writer_) return;
  // The writer takes only pictures of the format's size; a camera may deliver others.
  const wxSize size(static_cast<int>(frame->GetWidth()), static_cast<int>(frame->GetHeight()));
  if (size != recordingSize_) {
    StopRecording(wxString::Format(
        "the camera delivers pictures of %d x %d pixels,\nnot of the %d x %d pixels of the video format chosen for it.",
        size.x, size.y, recordingSize_.x, recordingSize_.y));
    return;
  }
  try {
    writer_->WriteFrame(*frame);
    framesWritten_++;
    if (thread_) thread_->FrameConsumed();
  } catch (wxKException* e) {
    writerGaveUp_ = true;
    StopRecording(e->GetMessage());
    delete e;
  }
}

void FrameCapturer::StopRecording(const wxString& why) {
  // The thread is not released: it sees the stop within its wait step and ends with the
  // capture-finished event, on which the frame closes the recording and then tells the
  // user. A message box here would run its modal loop inside the frame's handler of this
  // frame, and that loop would handle the capture-finished event, which resets the
  // window and destroys this task, before the box is even on screen.
  if (thread_) thread_->RequestStop();
  writeFailure_ = why;
}

void FrameCapturer::FinishCapture() {
  if (thread_) thread_->RequestStop();
}

void FrameCapturer::CloseRecording() {
  if (!writer_) return;
  // Finishing gives the file its name; when it fails, or no frame was written (the
  // writer then makes no file), the name keeps what it had: a file the user chose to
  // replace is replaced only by a complete recording.
  wxString finishFailure;
  try {
    wxKCheck(KVideoWriterFinish(writer_->GetHandle()));
    recordingKept_ = true;
  } catch (wxKException* e) {
    finishFailure = e->GetMessage();
    delete e;
  }
  writer_.reset();
  failureMessage_ = DescribeEnding(finishFailure);
}

wxString FrameCapturer::DescribeEnding(const wxString& finishFailure) const {
  if (recordingKept_ && writeFailure_.empty()) return wxString();
  // Lines of their own: the program's message box does not wrap its text.
  wxString text;
  if (!writeFailure_.empty()) text += "Could not write video frame: " + writeFailure_ + "\n";
  if (framesWritten_ == 0) {
    if (writeFailure_.empty()) text += "No picture came from the camera.\n";
    return text + "Nothing was recorded, and no file was kept.";
  }
  if (recordingKept_)
    return text + wxString::Format("The %d frames recorded before it are kept in\n%s.", framesWritten_, fileName_);
  // After a refused frame the writer gave the file up for the cause already told.
  if (!writerGaveUp_) text += "Could not finish the video file: " + finishFailure + "\n";
  return text + wxString::Format("The %d frames recorded could not be kept in\n%s.", framesWritten_, fileName_);
}

VideoLoader* FrameCapturer::CreateRecordedVideoLoader() {
  if (writer_ || !recordingKept_) return nullptr;
  auto loader = std::make_unique<VideoLoader>(fileName_);
  if (!loader->Open()) return nullptr;
  return loader.release();
}

bool FrameCapturer::OnKey(wxKeyEvent& event) {
  int key = event.GetKeyCode();
  if (key != WXK_RETURN && key != WXK_ESCAPE) return false;
  FinishCapture();
  return true;
}

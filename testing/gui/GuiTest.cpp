#include "GuiTest.h"

#include <cstdlib>
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "wxEventPump.h"

namespace KGuiTest {

namespace {
std::string ScreensDir() {
  const char* dir = std::getenv("KESTREL_SCREENS");
  return dir && *dir ? dir : "screens";
}
}  // namespace

void PumpEvents(int milliseconds) { Kestrel::Gui::PumpEvents(milliseconds); }

bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  return Kestrel::Gui::PumpUntil(done, timeoutMilliseconds);
}

void ClickAt(const wxRect& screenRect) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(screenRect.GetLeft() + screenRect.GetWidth() / 2, screenRect.GetTop() + screenRect.GetHeight() / 2);
  PumpEvents(50);
  simulator.MouseClick();
}

std::string SaveScreenshot(const std::string& name) {
  std::string dir = ScreensDir();
  std::string path = dir + "/" + name + ".png";
  std::string command = "mkdir -p '" + dir + "' && import -window root '" + path + "' 2>/dev/null";
  // Whatever was drawn last must have reached the server before it is read back.
  PumpEvents(100);
  if (std::system(command.c_str()) != 0) return std::string();
  return path;
}

wxImage LoadScreenshot(const std::string& path) {
  wxImage image;
  if (!path.empty()) image.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
  return image;
}

bool RegionDiffersFrom(const wxImage& screen, const wxRect& rect, const wxColour& background, int tolerance) {
  wxRect clipped = rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
  for (int y = clipped.GetTop(); y <= clipped.GetBottom(); y++) {
    for (int x = clipped.GetLeft(); x <= clipped.GetRight(); x++) {
      if (std::abs(screen.GetRed(x, y) - background.Red()) > tolerance ||
          std::abs(screen.GetGreen(x, y) - background.Green()) > tolerance ||
          std::abs(screen.GetBlue(x, y) - background.Blue()) > tolerance)
        return true;
    }
  }
  return false;
}

ModalAnswer::ModalAnswer(std::function<void(wxDialog*)> onShown) : onShown_(std::move(onShown)) { Register(); }

ModalAnswer::~ModalAnswer() { Unregister(); }

int ModalAnswer::Enter(wxDialog* dialog) {
  // wx's generic message box passes the hook twice, as itself and as the dialog it is
  // built on: it is counted and answered once.
  if (!open_.insert(dialog).second) return wxID_NONE;
  shown_++;
  // Runs inside the dialog's own modal loop, once the window is mapped and drawn.
  dialog->CallAfter([this, dialog]() {
    PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }, 5000);
    PumpEvents(300);
    onShown_(dialog);
    // A click that missed would leave the test waiting for CTest's timeout: end the
    // dialog here instead and say so.
    if (!PumpUntil([dialog]() { return !dialog->IsModal(); }, 5000)) {
      ADD_FAILURE() << "the dialog was still open 5 s after it was answered";
      dialog->EndModal(wxID_CANCEL);
    }
  });
  return wxID_NONE;
}

void ModalAnswer::Exit(wxDialog* dialog) { open_.erase(dialog); }

}  // namespace KGuiTest

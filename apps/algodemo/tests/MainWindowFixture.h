// The real main window in a fresh data directory with a real engine, as the program's
// start-up makes it; file dialogs answered through the chooser seam, other dialogs
// through the modal hook. The window is destroyed before the settings file is closed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <wx/arrstr.h>
#include <wx/weakref.h>

#include "EngineFixture.h"
#include "OBSampleFrm.h"

namespace AlgoTest {

class MainWindowTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and shows the window (after whatever the test put in the settings first).
  OBSampleFrm* Open();
  // Destroys the window without closing it (no settings written).
  void Discard();
  // Closes it as the user does (the close handler decides) and waits until it is gone.
  bool CloseAndWait();
  // `count` small PNG pictures of distinct grey levels in the data directory.
  wxArrayString WritePictures(int count);
  // Answers the next file dialog with `files` (empty: cancels it).
  void ChooseFilesNext(const wxArrayString& files);
  // Learn (1) or Recognize (2) on `files`, through the menu.
  void EnterMode(int mode, const wxArrayString& files);
  wxString Status(int field) const;

  wxWeakRef<OBSampleFrm> frame_;
  int filesAsked_ = 0;
};

}  // namespace AlgoTest

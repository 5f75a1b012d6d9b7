// The demonstration scenario on the real main window, done as a person does it: Learn on
// the two pictures, outline the object with the shape tool, Next shows the proposed
// outline, Add to database as "box"; Recognize on the scene; then a restart of the window
// lists the stored model. Screenshots of each step are saved and probed. The program's
// demonstration driver prints the report; the scenario tests check it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "TourPictures.h"

class OBSampleFrm;

struct TourShot {
  std::string name;
  std::string path;
  // Something other than the view's black background inside the picture's rectangle.
  bool pictureDrawn = false;
  // The shape colours (active or inactive) found along the outline shown.
  bool outlineColourSeen = false;
};

struct TourReport {
  // Empty when every step was reached; else what went wrong, at which step.
  std::string failure;
  std::vector<std::string> log;
  std::vector<wxPoint> drawnOutline;
  std::vector<wxPoint> proposedOutline;
  wxString recognizeStatus;
  std::vector<wxString> labels;
  std::vector<std::vector<wxPoint>> foundOutlines;
  size_t storedRecords = 0;
  bool listedAfterRestart = false;
  bool checkedAfterRestart = false;
  std::vector<TourShot> shots;
  // The window after the restart (the caller's to close).
  OBSampleFrm* frame = nullptr;
};

// `frame` is shown and idle; `reopen` makes and shows a new main window as the program's
// start-up does. Screenshots go to `screensDir`.
TourReport RunTour(OBSampleFrm* frame, const TourPictures& pictures, const std::string& screensDir,
                   const std::function<OBSampleFrm*()>& reopen);

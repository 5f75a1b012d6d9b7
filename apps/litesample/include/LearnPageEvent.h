// The learning pages' own command event: posted by the capture thread to the page,
// handled on the GUI thread.
#pragma once

#include <wx/event.h>
#include <wx/image.h>

wxDECLARE_EVENT(wxEVT_LEARN_PAGE, wxCommandEvent);

enum {
  ID_LEARN_FRAME = 6000,     // a frame is ready; the client data is its LearnFramePair
  ID_LEARN_FINISHED = 6001,  // learning has finished; no data
};

// How one frame moves the page's gauge. The gauge is a window, so the capture thread
// only decides; the GUI thread moves it when it shows the frame.
struct LearnGaugeStep {
  enum Kind { kNone, kSet, kPulse };
  Kind kind = kNone;
  int value = 0;
};

// What one frame event carries; the GUI thread frees it after showing it.
struct LearnFramePair {
  wxImage camera;
  wxImage processed;  // not Ok when the page's step gave no picture
  bool held = false;  // the page held: no step ran, the processed view keeps its picture
  LearnGaugeStep gauge;
};

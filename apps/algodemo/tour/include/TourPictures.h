// The two pictures the demonstration learns from and recognises in: the data folder's
// box and box-in-scene pictures, or, where the data folder is absent (a fresh clone), a
// generated pair: a textured object, and a cluttered scene holding it turned and scaled.
#pragma once

#include <wx/string.h>

struct TourPictures {
  wxString model;
  wxString scene;
  bool generated = false;
};

TourPictures FindTourPictures(const wxString& dataDir, const wxString& scratchDir);
// Writes the generated pair as PNG files; false when a file could not be written.
bool WriteGeneratedPair(const wxString& modelPath, const wxString& scenePath);

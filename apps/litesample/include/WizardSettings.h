// The wizard's nine settings: three engine switches, the learning mode with its four
// frame and second targets, and the recognition threshold. One record is in force, one
// holds the defaults; the settings file (the configuration installed by the data
// directory set-up) keeps the record between runs. GUI thread only.
#pragma once

#include <cstdint>

// The ranges the options dialog offers; values read from the settings file are brought
// into them, so a hand-edited 0 or negative count cannot keep a learning page from ever
// finishing or give its gauge a negative range.
const int32_t kLearnCountMin = 1;
const int32_t kLearnCountMax = 1000;
const int32_t kThresholdMin = 0;
const int32_t kThresholdMax = 500000;

struct WizardSettings {
  bool UseTracking = false;
  bool EnhanceMask = false;
  bool UseAdaptiveSeparationAlgorithm = false;
  // Hand and object learning stop after a number of frames (true) or of seconds (false).
  bool UseImageCount = false;
  int32_t LearnHandFramesCount = 0;
  int32_t LearnObjectFramesCount = 0;
  int32_t LearnHandSeconds = 0;
  int32_t LearnObjectSeconds = 0;
  int32_t RecognitionSimilarityThreshold = 0;

  // Fills the default record from the engine in g_engine (its switches and threshold)
  // and from the wizard's own constants.
  static void InitDefaults();
  // Reads the nine keys into `target`; a missing or unreadable key takes the default.
  static void Load(WizardSettings& target);
  // Writes the nine keys as decimal integers (booleans 0 or 1); the file itself is
  // written when the configuration is closed.
  static void Save(const WizardSettings& source);
  // Sets the engine's adaptingSep, enhanceMask, useTracking and recognitionThreshold.
  static void ApplyToEngine(const WizardSettings& source);
};

// The settings in force: loaded at start-up, changed by the options dialog, saved at exit.
extern WizardSettings g_settings;
extern WizardSettings g_defaultSettings;

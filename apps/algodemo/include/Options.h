// The program's options: application options kept here, five engine parameters kept in
// the engine, and their keys in the settings file (the configuration installed by the
// data-directory set-up). GUI thread only.
#pragma once

#include <cstdint>

#include <wx/colour.h>

struct Options {
  wxColour ActiveShapeColor{0, 255, 0};
  wxColour InactiveShapeColor{255, 255, 0};
  int32_t MatchingThreshold = 100000;
  bool UseGeneralization = false;
  // Stored and shown only.
  bool AutoGenThreshold = true;
  int32_t GeneralizationThreshold = 0;
};

// The options in force.
extern Options g_options;
// What Reset and a missing or unusable key go back to; the thresholds come from the engine.
extern Options g_optionDefaults;

// The options dialog's bounds of the two thresholds.
const int32_t kThresholdMin = 0;
const int32_t kThresholdMax = 500000;

// Takes the two threshold defaults (and current values) from the engine's parameters.
void InitOptionDefaults();
// Reads the eleven option keys; the five engine parameters go into the engine at once.
// A value the dialog could not show, or the engine refuses, falls back to its default, so
// a hand-edited file never stops the program.
void LoadOptions();
// Writes the eleven option keys, the engine's five from its current parameters.
void SaveOptions();

// The engine parameters the options handle.
namespace EngineOption {
bool GetEnhanceMask();
void SetEnhanceMask(bool value);
int32_t GetLrnMode();
void SetLrnMode(int32_t value);
bool GetUseTracking();
void SetUseTracking(bool value);
int32_t GetRecSpeed();
void SetRecSpeed(int32_t value);
int32_t GetTransformType();
void SetTransformType(int32_t value);
// The engine's defaults, which Reset restores.
void ResetToDefaults();
}  // namespace EngineOption

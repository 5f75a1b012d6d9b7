/*
 * Moves the wizard's settings between the wxWidgets configuration, a settings object and the
 * engine. InitDefaults comes first and needs g_engine, because it reads some defaults from the
 * engine and Load falls back on them for missing keys. ApplyToEngine then pushes the loaded values
 * the other way; running InitDefaults after it would take the user's values for defaults.
 */
#include "WizardSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/config.h>

#include "LiteSample.h"
#include "OBEngineParameters.h"
#include "wxKParameters.h"

WizardSettings g_settings;
WizardSettings g_defaultSettings;

namespace {

const int32_t kDefaultLearnFrames = 50;
const int32_t kDefaultLearnSeconds = 10;

// wxWidgets makes a default configuration when none is installed.
wxConfigBase* Config() { return wxConfigBase::Get(true); }

// The key's decimal value, or nothing when it is missing or not a number.
bool ReadNumber(const char* key, long* value) {
  wxString text;
  if (!Config()->Read(key, &text)) return false;
  // Trim() strips the right end and Trim(false) the left, so " 50 " reads as 50, while "50x" or
  // empty text fails.
  return text.Trim().Trim(false).ToLong(value);
}

bool ReadBool(const char* key, bool fallback) {
  long value;
  if (!ReadNumber(key, &value)) return fallback;
  // Any non-zero number is true; the word "true" is not a number and gives the fallback.
  return value != 0;
}

// Only a stored value is clamped; the fallback is returned as it is. Clamping happens before the
// narrowing, so an oversized number ends at max instead of wrapping.
int32_t ReadInRange(const char* key, int32_t fallback, int32_t min, int32_t max) {
  long value;
  if (!ReadNumber(key, &value)) return fallback;
  return static_cast<int32_t>(std::clamp<long>(value, min, max));
}

void WriteNumber(const char* key, long value) { Config()->Write(key, value); }

// Truncation toward zero that stays defined for any double the engine might hold.
int32_t TruncateToInt32(double value) {
  // NaN compares false with both limits, so clamp would pass it on to an undefined conversion.
  if (std::isnan(value)) return 0;
  // Both int32_t limits are exact as doubles, so the cast stays in range: 72.9 becomes 72 and 1e12
  // becomes 2147483647.
  const double limited = std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<int32_t>::min()),
                                    static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(limited);
}

}  // namespace

void WizardSettings::InitDefaults() {
  WizardSettings& d = g_defaultSettings;
  d.UseTracking = Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING);
  d.EnhanceMask = Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK);
  d.UseAdaptiveSeparationAlgorithm = true;
  const double threshold = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
  d.LearnHandSeconds = kDefaultLearnSeconds;
  d.LearnObjectSeconds = kDefaultLearnSeconds;
  // With this false, the hand and object pages run for their seconds and ignore the frame counts.
  d.UseImageCount = false;
  d.LearnHandFramesCount = kDefaultLearnFrames;
  d.LearnObjectFramesCount = kDefaultLearnFrames;
  d.RecognitionSimilarityThreshold = TruncateToInt32(threshold);
}

void WizardSettings::Load(WizardSettings& target) {
  const WizardSettings& d = g_defaultSettings;
  target.UseTracking = ReadBool("UseTracking", d.UseTracking);
  target.EnhanceMask = ReadBool("EnhanceMask", d.EnhanceMask);
  target.UseAdaptiveSeparationAlgorithm = ReadBool("UseAdaptiveSeparationAlgorithm", d.UseAdaptiveSeparationAlgorithm);
  target.UseImageCount = ReadBool("UseImageCount", d.UseImageCount);
  target.RecognitionSimilarityThreshold =
      ReadInRange("RecognitionSimilarityThreshold", d.RecognitionSimilarityThreshold, kThresholdMin, kThresholdMax);
  target.LearnHandFramesCount =
      ReadInRange("LearnHandFramesCount", d.LearnHandFramesCount, kLearnCountMin, kLearnCountMax);
  target.LearnObjectFramesCount =
      ReadInRange("LearnObjectFramesCount", d.LearnObjectFramesCount, kLearnCountMin, kLearnCountMax);
  target.LearnHandSeconds = ReadInRange("LearnHandSeconds", d.LearnHandSeconds, kLearnCountMin, kLearnCountMax);
  target.LearnObjectSeconds = ReadInRange("LearnObjectSeconds", d.LearnObjectSeconds, kLearnCountMin, kLearnCountMax);
}

// The keys must match those in Load exactly. Booleans go out as 1 or 0 because ReadBool
// understands numbers only.
void WizardSettings::Save(const WizardSettings& source) {
  WriteNumber("UseTracking", source.UseTracking ? 1 : 0);
  WriteNumber("EnhanceMask", source.EnhanceMask ? 1 : 0);
  WriteNumber("UseAdaptiveSeparationAlgorithm", source.UseAdaptiveSeparationAlgorithm ? 1 : 0);
  WriteNumber("UseImageCount", source.UseImageCount ? 1 : 0);
  WriteNumber("RecognitionSimilarityThreshold", source.RecognitionSimilarityThreshold);
  WriteNumber("LearnHandFramesCount", source.LearnHandFramesCount);
  WriteNumber("LearnObjectFramesCount", source.LearnObjectFramesCount);
  WriteNumber("LearnHandSeconds", source.LearnHandSeconds);
  WriteNumber("LearnObjectSeconds", source.LearnObjectSeconds);
}

// Learning counts and seconds are left out: the hand and object pages read them from g_settings
// when activated.
void WizardSettings::ApplyToEngine(const WizardSettings& source) {
  Kestrel::wxKSetBoolParameter(g_engine.get(), OB_PARAMETER_ADAPTING_SEP, source.UseAdaptiveSeparationAlgorithm);
  Kestrel::wxKSetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK, source.EnhanceMask);
  Kestrel::wxKSetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING, source.UseTracking);
  Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD,
                                 static_cast<double>(source.RecognitionSimilarityThreshold));
}

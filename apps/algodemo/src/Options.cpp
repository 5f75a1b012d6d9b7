#include "Options.h"

#include <climits>
#include <initializer_list>

#include <wx/config.h>

#include "AppEngine.h"
#include "OBEngineParameters.h"
#include "wxKException.h"
#include "wxKParameters.h"

Options g_options;
Options g_optionDefaults;

namespace {

const bool kDefaultEnhanceMask = false;
const int32_t kDefaultLrnMode = oblmLowProfile;
const bool kDefaultUseTracking = false;
const int32_t kDefaultRecSpeed = obrsLow;
const int32_t kDefaultTransformType = obttAuto;

wxConfigBase* Config() { return wxConfigBase::Get(true); }

// wxWidgets' colour text with name and CSS flags ("yellow", else "rgb(1, 2, 3)"), as long
// as it reads back as the same colour. A name can stand for another colour than the one
// it was written for: wx 3.2 writes (0, 255, 0) as "green" and reads "green" back as
// (0, 128, 0), so such colours are written by their values.
wxString ColourText(const wxColour& colour) {
  const wxString named = colour.GetAsString(wxC2S_NAME | wxC2S_CSS_SYNTAX);
  if (wxColour(named) == colour) return named;
  return colour.GetAsString(wxC2S_CSS_SYNTAX);
}

wxColour ReadColour(const wxString& key, const wxColour& fallback) {
  wxString text;
  if (!Config()->Read(key, &text)) return fallback;
  wxColour colour;
  if (!colour.Set(text)) return fallback;
  return colour;
}

// An integer key; text that is no integer, or a value outside [min, max], gives the default.
long ReadLong(const wxString& key, long fallback, long min, long max) {
  wxString text;
  if (!Config()->Read(key, &text)) return fallback;
  long value;
  if (!text.ToLong(&value) || value < min || value > max) return fallback;
  return value;
}

// An integer key that must be one of `allowed`.
long ReadChoice(const wxString& key, long fallback, std::initializer_list<long> allowed) {
  const long value = ReadLong(key, fallback, LONG_MIN, LONG_MAX);
  for (long item : allowed)
    if (item == value) return value;
  return fallback;
}

// The file configuration writes bools as 1 and 0; anything else is not a bool.
bool ReadBool(const wxString& key, bool fallback) { return ReadChoice(key, fallback ? 1 : 0, {0, 1}) != 0; }

// Sets an engine parameter from the file; when the engine refuses the value, the default
// goes in instead (a refused default is a real fault and goes on to the caller).
template <typename T, typename Setter>
void ApplyOrDefault(Setter set, T value, T fallback) {
  try {
    set(value);
  } catch (Kestrel::wxKException* refused) {
    delete refused;
    set(fallback);
  }
}

}  // namespace

namespace EngineOption {

bool GetEnhanceMask() { return Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK); }
void SetEnhanceMask(bool value) { Kestrel::wxKSetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK, value); }
int32_t GetLrnMode() { return Kestrel::wxKGetInt32Parameter(g_engine.get(), OB_PARAMETER_LRN_MODE); }
void SetLrnMode(int32_t value) { Kestrel::wxKSetInt32Parameter(g_engine.get(), OB_PARAMETER_LRN_MODE, value); }
bool GetUseTracking() { return Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING); }
void SetUseTracking(bool value) { Kestrel::wxKSetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING, value); }
int32_t GetRecSpeed() { return Kestrel::wxKGetInt32Parameter(g_engine.get(), OB_PARAMETER_REC_SPEED); }
void SetRecSpeed(int32_t value) { Kestrel::wxKSetInt32Parameter(g_engine.get(), OB_PARAMETER_REC_SPEED, value); }
int32_t GetTransformType() { return Kestrel::wxKGetInt32Parameter(g_engine.get(), OB_PARAMETER_REC_TRANSFORM_TYPE); }
void SetTransformType(int32_t value) {
  Kestrel::wxKSetInt32Parameter(g_engine.get(), OB_PARAMETER_REC_TRANSFORM_TYPE, value);
}

void ResetToDefaults() {
  SetEnhanceMask(kDefaultEnhanceMask);
  SetLrnMode(kDefaultLrnMode);
  SetUseTracking(kDefaultUseTracking);
  SetRecSpeed(kDefaultRecSpeed);
  SetTransformType(kDefaultTransformType);
}

}  // namespace EngineOption

void InitOptionDefaults() {
  const double recognition = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
  const double generalization =
      Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_GENERALIZATION_THRESHOLD);
  g_optionDefaults.MatchingThreshold = g_options.MatchingThreshold = static_cast<int32_t>(recognition);
  g_optionDefaults.GeneralizationThreshold = g_options.GeneralizationThreshold = static_cast<int32_t>(generalization);
}

void LoadOptions() {
  const Options& d = g_optionDefaults;
  g_options.ActiveShapeColor = ReadColour("ActiveShapeColor", d.ActiveShapeColor);
  g_options.InactiveShapeColor = ReadColour("InactiveShapeColor", d.InactiveShapeColor);
  g_options.MatchingThreshold =
      static_cast<int32_t>(ReadLong("MatchingThreshold", d.MatchingThreshold, kThresholdMin, kThresholdMax));
  g_options.UseGeneralization = ReadBool("UseGeneralization", d.UseGeneralization);
  g_options.AutoGenThreshold = ReadBool("AutoGenThreshold", d.AutoGenThreshold);
  g_options.GeneralizationThreshold = static_cast<int32_t>(
      ReadLong("GeneralizationThreshold", d.GeneralizationThreshold, kThresholdMin, kThresholdMax));

  using namespace EngineOption;
  ApplyOrDefault(SetEnhanceMask, ReadBool("EnhanceMask", kDefaultEnhanceMask), kDefaultEnhanceMask);
  ApplyOrDefault(SetLrnMode,
                 static_cast<int32_t>(ReadChoice("LrnMode", kDefaultLrnMode,
                                                 {oblmLowProfile, oblmHighProfile, oblmHighProfileEx})),
                 kDefaultLrnMode);
  ApplyOrDefault(SetUseTracking, ReadBool("UseTracking", kDefaultUseTracking), kDefaultUseTracking);
  ApplyOrDefault(SetRecSpeed, static_cast<int32_t>(ReadChoice("RecSpeed", kDefaultRecSpeed, {obrsLow, obrsHigh})),
                 kDefaultRecSpeed);
  ApplyOrDefault(SetTransformType,
                 static_cast<int32_t>(ReadChoice("TransformType", kDefaultTransformType,
                                                 {obttAuto, obttPerspective, obttAffine, obttSimilarity})),
                 kDefaultTransformType);
}

void SaveOptions() {
  wxConfigBase* config = Config();
  config->Write("ActiveShapeColor", ColourText(g_options.ActiveShapeColor));
  config->Write("InactiveShapeColor", ColourText(g_options.InactiveShapeColor));
  config->Write("MatchingThreshold", static_cast<long>(g_options.MatchingThreshold));
  config->Write("UseGeneralization", g_options.UseGeneralization);
  config->Write("AutoGenThreshold", g_options.AutoGenThreshold);
  config->Write("GeneralizationThreshold", static_cast<long>(g_options.GeneralizationThreshold));
  config->Write("EnhanceMask", EngineOption::GetEnhanceMask());
  config->Write("LrnMode", static_cast<long>(EngineOption::GetLrnMode()));
  config->Write("UseTracking", EngineOption::GetUseTracking());
  config->Write("RecSpeed", static_cast<long>(EngineOption::GetRecSpeed()));
  config->Write("TransformType", static_cast<long>(EngineOption::GetTransformType()));
}

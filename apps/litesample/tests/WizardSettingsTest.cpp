// The nine settings: defaults from the engine, the file's decimal integers, the ranges
// values from a hand-edited file are brought into, and the four engine parameters.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "OBEngineParameters.h"
#include "WizardSettings.h"
#include "WizardTestSupport.h"
#include "wxKParameters.h"

namespace {

using LiteTest::EngineTest;

// The file's "key=value" lines.
std::map<std::string, std::string> ReadKeys(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // The first '=' splits the line, so a value may itself contain one. Lines without '=' are
    // skipped, and a repeated key keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// Gives the tests direct access to the settings file on top of a fresh engine and reset records.
// Both helpers close the configuration before touching the file and install it again afterwards,
// so a test can go on calling Load and Save.
class WizardSettingsTest : public EngineTest {
 protected:
  // Replaces the settings file with `text` and installs the configuration again, as a
  // new run of the program would find it.
  void WriteSettingsFile(const std::string& text) {
    const std::string path = SettingsFile();
    // Closing comes before the write, because a configuration that is still open could later put
    // its own entries over the new text.
    Kestrel::Gui::CloseConfiguration();
    // The temporary stream truncates the old file and is closed at the end of this statement, so
    // the text is on disk before the configuration is installed again.
    std::ofstream(path) << text;
    Kestrel::Gui::InitializeDataDirectory();
  }
  // Saves and closes, as the exit does, and reads the file back.
  std::map<std::string, std::string> SaveAndReadBack(const WizardSettings& settings) {
    WizardSettings::Save(settings);
    // The file is read only after closing, so that the saved values have reached it.
    Kestrel::Gui::CloseConfiguration();
    auto keys = ReadKeys(SettingsFile());
    Kestrel::Gui::InitializeDataDirectory();
    return keys;
  }
};

// Whole maps are compared, so a missing or an extra key fails as well as a wrong value. Three
// expected values are read from the engine, since their defaults follow it; the other six are
// fixed.
TEST_F(WizardSettingsTest, FirstRunWritesAllNineKeysWithTheirDefaults) {
  WizardSettings::InitDefaults();
  WizardSettings::Load(g_settings);
  const auto keys = SaveAndReadBack(g_settings);

  const bool tracking = Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING);
  const bool enhance = Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK);
  const double threshold = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
  const std::map<std::string, std::string> expected = {
      {"UseTracking", tracking ? "1" : "0"},
      {"EnhanceMask", enhance ? "1" : "0"},
      {"UseAdaptiveSeparationAlgorithm", "1"},
      {"UseImageCount", "0"},
      {"RecognitionSimilarityThreshold", std::to_string(static_cast<int>(threshold))},
      {"LearnHandFramesCount", "50"},
      {"LearnObjectFramesCount", "50"},
      {"LearnHandSeconds", "10"},
      {"LearnObjectSeconds", "10"},
  };
  EXPECT_EQ(keys, expected);
}

// Truncation turns 2.9 into 2 and -2.9 into -2, where rounding down would give -3. InitDefaults
// runs again for each value because it takes the threshold the engine holds at that moment. The -2
// also shows that a default is not raised to 0 as a value from the file is.
TEST_F(WizardSettingsTest, ThresholdDefaultIsTheEnginesValueTruncatedTowardZero) {
  for (double engineValue : {2.9, -2.9, 100000.75}) {
    Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD, engineValue);
    WizardSettings::InitDefaults();
    EXPECT_EQ(g_defaultSettings.RecognitionSimilarityThreshold, static_cast<int32_t>(engineValue)) << engineValue;
  }
}

TEST_F(WizardSettingsTest, AnyNonZeroBooleanReadsTrueAndIsWrittenBackAsOne) {
  WizardSettings::InitDefaults();
  // 5, -1 and 2 cover a large, a negative and a small non-zero number; only 0 is to read as false.
  WriteSettingsFile("UseTracking=5\nEnhanceMask=-1\nUseAdaptiveSeparationAlgorithm=0\nUseImageCount=2\n");
  WizardSettings::Load(g_settings);
  EXPECT_TRUE(g_settings.UseTracking);
  EXPECT_TRUE(g_settings.EnhanceMask);
  EXPECT_FALSE(g_settings.UseAdaptiveSeparationAlgorithm);
  EXPECT_TRUE(g_settings.UseImageCount);

  // The map is not const because operator[] is used below. A key missing from the file would give
  // an empty string there and fail the comparison.
  auto keys = SaveAndReadBack(g_settings);
  EXPECT_EQ(keys["UseTracking"], "1");
  EXPECT_EQ(keys["EnhanceMask"], "1");
  EXPECT_EQ(keys["UseAdaptiveSeparationAlgorithm"], "0");
  EXPECT_EQ(keys["UseImageCount"], "1");
}

TEST_F(WizardSettingsTest, CountsAndThresholdFromTheFileAreBroughtIntoTheDialogsRanges) {
  WizardSettings::InitDefaults();
  // One text is written for five keys: `count` is expected for the four learning values, limited
  // to 1..1000, and `threshold` for the similarity threshold, limited to 0..500000. So "5000"
  // gives 1000 for the counts but stays 5000 as a threshold. "-99999999999" does not fit in 32
  // bits and must still end at the lower limits.
  struct Case {
    const char* value;
    int32_t count;
    int32_t threshold;
  };
  const Case cases[] = {
      {"0", 1, 0}, {"-5", 1, 0}, {"5000", 1000, 5000}, {"1000", 1000, 1000}, {"700000", 1000, 500000},
      {"-99999999999", 1, 0}, {"37", 37, 37},
  };
  for (const Case& c : cases) {
    const std::string v = c.value;
    // The whole file is replaced in each round, so no case sees a value left by the one before.
    WriteSettingsFile("LearnHandFramesCount=" + v + "\nLearnObjectFramesCount=" + v + "\nLearnHandSeconds=" + v +
                      "\nLearnObjectSeconds=" + v + "\nRecognitionSimilarityThreshold=" + v + "\n");
    WizardSettings::Load(g_settings);
    EXPECT_EQ(g_settings.LearnHandFramesCount, c.count) << v;
    EXPECT_EQ(g_settings.LearnObjectFramesCount, c.count) << v;
    EXPECT_EQ(g_settings.LearnHandSeconds, c.count) << v;
    EXPECT_EQ(g_settings.LearnObjectSeconds, c.count) << v;
    EXPECT_EQ(g_settings.RecognitionSimilarityThreshold, c.threshold) << v;
  }
}

// A value counts only if all of its text is a number: "12x" gives the default 10, not 12. The
// empty value gives 50; read as 0, it would have been raised to 1.
TEST_F(WizardSettingsTest, UnreadableValuesTakeTheDefaults) {
  WizardSettings::InitDefaults();
  WriteSettingsFile("UseAdaptiveSeparationAlgorithm=yes\nLearnHandFramesCount=\nLearnObjectSeconds=12x\n");
  WizardSettings::Load(g_settings);
  EXPECT_TRUE(g_settings.UseAdaptiveSeparationAlgorithm);
  EXPECT_EQ(g_settings.LearnHandFramesCount, 50);
  EXPECT_EQ(g_settings.LearnObjectSeconds, 10);
}

TEST_F(WizardSettingsTest, TheFourEngineParametersTakeTheSettings) {
  WizardSettings::InitDefaults();
  WriteSettingsFile(
      "UseTracking=1\nEnhanceMask=1\nUseAdaptiveSeparationAlgorithm=0\nRecognitionSimilarityThreshold=1234\n");
  WizardSettings::Load(g_settings);
  // Load fills only the record; this call carries the four values over to the engine, where the
  // checks read them.
  WizardSettings::ApplyToEngine(g_settings);
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK));
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ADAPTING_SEP));
  EXPECT_EQ(Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD), 1234.0);

  // And back the other way, so that neither direction is the engine's default.
  g_settings.UseTracking = g_settings.EnhanceMask = false;
  g_settings.UseAdaptiveSeparationAlgorithm = true;
  // Zero is the lowest threshold allowed, and must reach the engine as a real value, not as "not
  // set".
  g_settings.RecognitionSimilarityThreshold = 0;
  WizardSettings::ApplyToEngine(g_settings);
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING));
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ADAPTING_SEP));
  EXPECT_EQ(Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD), 0.0);
}

}  // namespace

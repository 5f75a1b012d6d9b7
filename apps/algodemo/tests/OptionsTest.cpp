/*
 * Follows the program's options through the settings file and through the options dialog, and
 * checks that neither path loses or invents a value. The settings live in two places, the global
 * g_options and the engine parameters behind the EngineOption functions, so the fixture resets,
 * disturbs and compares both halves. The file is touched only while the configuration is closed;
 * the helpers close it, work on the file and open it again, which also stands for a restart of the
 * program. The dialog tests run the modal dialog with a callback that works its controls, then
 * look at what reached g_options, the engine or the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/spinctrl.h>

#include "EngineFixture.h"
#include "GuiTest.h"
#include "OBEngineParameters.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "wxKParameters.h"

using namespace EngineOption;

namespace {

using Settings = std::map<std::string, std::string>;

class OptionsFile : public AlgoTest::EngineTest {
 protected:
  // g_options and g_optionDefaults are globals and outlive a test, so both are rebuilt here;
  // otherwise values applied by one test would show up in the next. InitOptionDefaults comes after
  // the assignments, so that nothing it stores is overwritten by them.
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    g_options = Options();
    g_optionDefaults = Options();
    InitOptionDefaults();
  }
  // The settings file the data-directory set-up installed (the only .cfg file there).
  std::string SettingsPath() const {
    wxArrayString found;
    // With wxDIR_FILES alone the search does not go down into subdirectories. When it finds no
    // file, or more than one, the path is built from the application's name instead.
    wxDir::GetAllFiles(dataDir_, &found, "*.cfg", wxDIR_FILES);
    if (found.size() == 1) return std::string(found[0].utf8_str());
    return DataFile(std::string(wxTheApp->GetAppName().utf8_str()) + ".cfg");
  }
  // Flushes the configuration and reads the file's key=value lines.
  Settings WrittenSettings() {
    // The configuration has to be closed before the file is read and is opened again before
    // returning. A test can therefore go straight on to LoadOptions after this call, and has in
    // effect restarted the program.
    Kestrel::Gui::CloseConfiguration();
    Settings settings;
    std::ifstream in(SettingsPath());
    std::string line;
    while (std::getline(in, line)) {
      // Splits at the first '=', so a value may itself contain one: "RecSpeed=256" gives the key
      // "RecSpeed" and the value "256". Lines without '=' are skipped, and if a key is repeated
      // the last line wins.
      const size_t eq = line.find('=');
      if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    Kestrel::Gui::InitializeDataDirectory();
    return settings;
  }
  // As if the user had edited the file by hand before the program started.
  void RestartWith(const std::string& text) {
    Kestrel::Gui::CloseConfiguration();
    // Opening the stream truncates the file, so keys missing from the text are missing from the
    // file too. The temporary stream is destroyed at the end of this statement, which flushes and
    // closes the file before the configuration is opened again.
    std::ofstream(SettingsPath()) << text;
    Kestrel::Gui::InitializeDataDirectory();
  }
  // Each value here differs from the one ExpectEngineDefaults asks for, for example 0 against 256
  // for RecSpeed. A load that merely left a parameter alone is thus told apart from one that set
  // the default.
  void SetEngineAwayFromDefaults() {
    SetEnhanceMask(true);
    SetLrnMode(2);
    SetUseTracking(true);
    SetRecSpeed(0);
    SetTransformType(3);
  }
  // Covers the five settings reached through EngineOption; the six in g_options are checked by
  // ExpectOptionDefaults, and together they make up the eleven keys of the file. A setting added
  // to either side needs a line here or there.
  void ExpectEngineDefaults() {
    EXPECT_FALSE(GetEnhanceMask());
    EXPECT_EQ(GetLrnMode(), 0);
    EXPECT_FALSE(GetUseTracking());
    EXPECT_EQ(GetRecSpeed(), 256);
    EXPECT_EQ(GetTransformType(), 0);
  }
  void ExpectOptionDefaults() {
    EXPECT_EQ(g_options.ActiveShapeColor, wxColour(0, 255, 0));
    EXPECT_EQ(g_options.InactiveShapeColor, wxColour(255, 255, 0));
    EXPECT_EQ(g_options.MatchingThreshold, 100000);
    EXPECT_FALSE(g_options.UseGeneralization);
    EXPECT_TRUE(g_options.AutoGenThreshold);
    EXPECT_EQ(g_options.GeneralizationThreshold, 0);
  }
  // Asks the engine itself, not g_options, so a test can tell a threshold the user has chosen from
  // the one the engine is working with.
  double EngineDouble(uint16_t id) { return Kestrel::wxKGetDoubleParameter(g_engine.get(), id); }
};

TEST_F(OptionsFile, AnEmptyFileGivesTheDefaultsAndSavingWritesAllElevenKeys) {
  SetEngineAwayFromDefaults();
  LoadOptions();
  ExpectOptionDefaults();
  ExpectEngineDefaults();
  SaveOptions();
  // Compares the whole map, so a surplus key fails the test just as a missing or wrong one does.
  EXPECT_EQ(WrittenSettings(), (Settings{{"ActiveShapeColor", "rgb(0, 255, 0)"},
                                         {"InactiveShapeColor", "yellow"},
                                         {"MatchingThreshold", "100000"},
                                         {"UseGeneralization", "0"},
                                         {"AutoGenThreshold", "1"},
                                         {"GeneralizationThreshold", "0"},
                                         {"EnhanceMask", "0"},
                                         {"LrnMode", "0"},
                                         {"UseTracking", "0"},
                                         {"RecSpeed", "256"},
                                         {"TransformType", "0"}}));
}

TEST_F(OptionsFile, SavedOptionsComeBackAfterARestart) {
  g_options.ActiveShapeColor = wxColour(1, 2, 3);
  g_options.InactiveShapeColor = wxColour(0, 0, 255);
  g_options.MatchingThreshold = 4321;
  g_options.UseGeneralization = true;
  g_options.AutoGenThreshold = false;
  g_options.GeneralizationThreshold = 77;
  SetEngineAwayFromDefaults();
  SaveOptions();
  const Settings written = WrittenSettings();
  EXPECT_EQ(written.at("ActiveShapeColor"), "rgb(1, 2, 3)");
  EXPECT_EQ(written.at("InactiveShapeColor"), "blue");

  // Both halves are forgotten once the file is written, so the values checked below can only have
  // come from the file.
  g_options = Options();
  EngineOption::ResetToDefaults();
  LoadOptions();
  EXPECT_EQ(g_options.ActiveShapeColor, wxColour(1, 2, 3));
  EXPECT_EQ(g_options.InactiveShapeColor, wxColour(0, 0, 255));
  EXPECT_EQ(g_options.MatchingThreshold, 4321);
  EXPECT_TRUE(g_options.UseGeneralization);
  EXPECT_FALSE(g_options.AutoGenThreshold);
  EXPECT_EQ(g_options.GeneralizationThreshold, 77);
  EXPECT_TRUE(GetEnhanceMask());
  EXPECT_EQ(GetLrnMode(), 2);
  EXPECT_TRUE(GetUseTracking());
  EXPECT_EQ(GetRecSpeed(), 0);
  EXPECT_EQ(GetTransformType(), 3);
  // The thresholds reach the engine only through the dialog's OK.
  EXPECT_EQ(EngineDouble(OB_PARAMETER_RECOGNITION_THRESHOLD), 100000.0);
  EXPECT_EQ(EngineDouble(OB_PARAMETER_GENERALIZATION_THRESHOLD), 0.0);
}

TEST_F(OptionsFile, HandEditedValuesTheProgramCannotUseFallBackToTheirDefaults) {
  // The first text holds numbers just outside their ranges (500001 over a maximum of 500000, 3
  // over 2, 4 over 3) and a RecSpeed that lies between the two accepted values, 0 and 256. The
  // second holds text that is not a plain integer, including "1e3" and an empty value. The third
  // holds unreadable colours and flags other than 0 and 1.
  const char* const cases[] = {
      "MatchingThreshold=500001\nGeneralizationThreshold=-1\nLrnMode=3\nRecSpeed=100\nTransformType=4\n",
      "MatchingThreshold=lots\nGeneralizationThreshold=1e3\nLrnMode=-1\nRecSpeed=high\nTransformType=\n",
      "ActiveShapeColor=greenish\nInactiveShapeColor=rgb(300, 1)\nUseGeneralization=2\nAutoGenThreshold=maybe\n"
      "EnhanceMask=7\nUseTracking=-1\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Repeated in each round, because the load of the round before has put the engine back at its
    // defaults.
    SetEngineAwayFromDefaults();
    RestartWith(text);
    LoadOptions();
    ExpectOptionDefaults();
    ExpectEngineDefaults();
  }
  // A usable key among unusable ones is still read.
  RestartWith("MatchingThreshold=-5\nGeneralizationThreshold=500000\nTransformType=2\nLrnMode=9\n");
  // The -5 and the 9 fall back to 100000 and 0, while 500000, the very top of its range, and 2 are
  // kept.
  LoadOptions();
  EXPECT_EQ(g_options.MatchingThreshold, 100000);
  EXPECT_EQ(g_options.GeneralizationThreshold, 500000);
  EXPECT_EQ(GetTransformType(), 2);
  EXPECT_EQ(GetLrnMode(), 0);
}

// Every setting reads back, after a restart, as the value that was saved: each row puts
// all eleven options at values from across their ranges. Named colours whose names wx
// reads back as another colour ((0, 255, 0) is written "green" by name and read back as
// (0, 128, 0)) are written by their values; the others keep their names.
TEST_F(OptionsFile, EverySettingReadsBackAsSaved) {
  // The rows below fill these fields by position, and neighbouring fields share a type, so
  // reordering them would swap settings without a compile error. activeText is the exact text
  // expected in the file for the active colour; the inactive colour is checked only by reading it
  // back.
  struct Row {
    wxColour active, inactive;
    const char* activeText;
    int32_t matching, generalization;
    bool useGeneralization, autoThreshold, enhanceMask, tracking;
    int32_t lrnMode, recSpeed, transform;
  };
  // Between them the rows use the ends of the threshold range and their neighbours (0, 1, 499999,
  // 500000), both speeds, the three learning modes and the four transform types.
  const Row rows[] = {
      {wxColour(0, 255, 0), wxColour(255, 255, 0), "rgb(0, 255, 0)", 100000, 0, false, true, false, false, 0, 256, 0},
      {wxColour(0, 128, 0), wxColour(0, 0, 255), "rgb(0, 128, 0)", 0, 500000, true, false, true, true, 1, 0, 1},
      {wxColour(255, 0, 0), wxColour(1, 2, 3), "red", 500000, 1, false, false, true, false, 2, 256, 2},
      {wxColour(255, 255, 255), wxColour(0, 0, 0), "white", 1, 499999, true, true, false, true, 0, 0, 3},
      {wxColour(128, 128, 128), wxColour(0, 255, 255), "grey", 4321, 77, true, false, false, true, 2, 0, 0},
      {wxColour(192, 192, 192), wxColour(255, 0, 255), "rgb(192, 192, 192)", 12, 34, false, true, true, false, 1, 256, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.activeText);
    g_options.ActiveShapeColor = row.active;
    g_options.InactiveShapeColor = row.inactive;
    g_options.MatchingThreshold = row.matching;
    g_options.GeneralizationThreshold = row.generalization;
    g_options.UseGeneralization = row.useGeneralization;
    g_options.AutoGenThreshold = row.autoThreshold;
    SetEnhanceMask(row.enhanceMask);
    SetUseTracking(row.tracking);
    SetLrnMode(row.lrnMode);
    SetRecSpeed(row.recSpeed);
    SetTransformType(row.transform);
    SaveOptions();
    EXPECT_EQ(WrittenSettings().at("ActiveShapeColor"), row.activeText);

    // The next start of the program.
    g_options = g_optionDefaults;
    EngineOption::ResetToDefaults();
    LoadOptions();
    EXPECT_EQ(g_options.ActiveShapeColor, row.active);
    EXPECT_EQ(g_options.InactiveShapeColor, row.inactive);
    EXPECT_EQ(g_options.MatchingThreshold, row.matching);
    EXPECT_EQ(g_options.GeneralizationThreshold, row.generalization);
    EXPECT_EQ(g_options.UseGeneralization, row.useGeneralization);
    EXPECT_EQ(g_options.AutoGenThreshold, row.autoThreshold);
    EXPECT_EQ(GetEnhanceMask(), row.enhanceMask);
    EXPECT_EQ(GetUseTracking(), row.tracking);
    EXPECT_EQ(GetLrnMode(), row.lrnMode);
    EXPECT_EQ(GetRecSpeed(), row.recSpeed);
    EXPECT_EQ(GetTransformType(), row.transform);
  }
}

// Shows the dialog as the frame does and lets `answer` drive it.
int RunDialog(const std::function<void(OptionsDlg*)>& answer) {
  // The hook must exist before ShowModal, which does not return until the dialog ends. The
  // callback therefore has to finish by ending the dialog itself, through OK, Cancel or Close. The
  // cast is unchecked and relies on the options dialog being the one shown.
  KGuiTest::ModalAnswer hook([&](wxDialog* dialog) { answer(static_cast<OptionsDlg*>(dialog)); });
  OptionsDlg dialog(nullptr, 2, "Options");
  const int result = dialog.ShowModal();
  // The expectations about the controls sit inside the callback, so a run in which it was not
  // called exactly once must not pass unnoticed.
  EXPECT_EQ(hook.Shown(), 1);
  return result;
}

// Aims at a place on the screen, so the window must already be laid out and shown. It must not be
// null either, which is what FindWindow returns for an id the dialog does not have.
void Click(wxWindow* window) { KGuiTest::ClickAt(window->GetScreenRect()); }

// The search is case-sensitive. SetSelection sends no selection event, so the choice counts only
// because OK reads the box. For an unknown text FindString gives wxNOT_FOUND, which clears the
// selection and trips the assertion; that leaves only this helper, and the caller carries on.
void ChooseText(wxComboBox* combo, const wxString& text) {
  combo->SetSelection(combo->FindString(text, true));
  ASSERT_NE(combo->GetSelection(), wxNOT_FOUND) << text;
}

// The speed starts at 256, so picking Low, High, Low changes it each time (0, 256, 0) and no round
// can pass on a value left from before. OK brings the choice to the engine, and SaveOptions then
// writes it to the file.
TEST_F(OptionsFile, TheSpeedBoxStoresItsItemsValues) {
  const struct {
    const char* item;
    const char* stored;
  } cases[] = {{"Low", "0"}, {"High", "256"}, {"Low", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const int result = RunDialog([&](OptionsDlg* dlg) {
      ChooseText(dlg->SpeedBox(), c.item);
      Click(dlg->FindWindow(wxID_OK));
    });
    EXPECT_EQ(result, wxID_OK);
    SaveOptions();
    EXPECT_EQ(WrittenSettings().at("RecSpeed"), c.stored);
  }
}

TEST_F(OptionsFile, TheDialogShowsTheOptionsAndOkAppliesEveryControl) {
  std::string shot;
  RunDialog([&](OptionsDlg* dlg) {
    EXPECT_EQ(dlg->GetTitle(), "Options");
    EXPECT_EQ(dlg->ActivePicker()->GetColour(), wxColour(0, 255, 0));
    EXPECT_EQ(dlg->InactivePicker()->GetColour(), wxColour(255, 255, 0));
    EXPECT_EQ(dlg->MatchingSpin()->GetValue(), 100000);
    EXPECT_EQ(dlg->MatchingSpin()->GetMax(), 500000);
    EXPECT_EQ(dlg->SpeedBox()->GetStringSelection(), "High");
    EXPECT_EQ(dlg->TransformBox()->GetStringSelection(), "Auto");
    EXPECT_EQ(dlg->TransformBox()->GetString(1), "Pespective");
    EXPECT_EQ(dlg->LearningModeBox()->GetStringSelection(), "LowProfile");
    EXPECT_TRUE(dlg->AutoThresholdBox()->GetValue());
    EXPECT_FALSE(dlg->UseGeneralizationBox()->GetValue());
    // Lets the dialog paint itself before its picture is taken.
    KGuiTest::PumpEvents(300);
    shot = KGuiTest::SaveScreenshot("options-dialog");
    // As a person would: tick the boxes, type thresholds, pick items, then OK.
    Click(dlg->TrackingBox());
    Click(dlg->EnhanceMaskBox());
    Click(dlg->UseGeneralizationBox());
    // The clicks arrive as events; they are let through before the test sets values on the
    // controls directly.
    KGuiTest::PumpEvents(100);
    dlg->MatchingSpin()->SetValue(1234);
    dlg->GeneralizationSpin()->SetValue(56);
    dlg->ActivePicker()->SetColour(wxColour(1, 2, 3));
    // Similarity is stored as transform type 3 and HighProfileEx as learning mode 2, which is what
    // the checks after the dialog expect.
    ChooseText(dlg->TransformBox(), "Similarity");
    ChooseText(dlg->LearningModeBox(), "HighProfileEx");
    Click(dlg->FindWindow(wxID_OK));
  });
  EXPECT_FALSE(shot.empty());
  EXPECT_TRUE(GetUseTracking());
  EXPECT_TRUE(GetEnhanceMask());
  EXPECT_TRUE(g_options.UseGeneralization);
  EXPECT_EQ(g_options.MatchingThreshold, 1234);
  EXPECT_EQ(g_options.GeneralizationThreshold, 56);
  EXPECT_EQ(g_options.ActiveShapeColor, wxColour(1, 2, 3));
  EXPECT_EQ(GetTransformType(), 3);
  EXPECT_EQ(GetLrnMode(), 2);
  // The frame, not the dialog, hands the thresholds to the engine.
  EXPECT_EQ(EngineDouble(OB_PARAMETER_RECOGNITION_THRESHOLD), 100000.0);

  // Opened again, it shows what the first one applied.
  RunDialog([&](OptionsDlg* dlg) {
    EXPECT_EQ(dlg->MatchingSpin()->GetValue(), 1234);
    EXPECT_EQ(dlg->GeneralizationSpin()->GetValue(), 56);
    EXPECT_TRUE(dlg->TrackingBox()->GetValue());
    EXPECT_EQ(dlg->TransformBox()->GetStringSelection(), "Similarity");
    EXPECT_EQ(dlg->ActivePicker()->GetColour(), wxColour(1, 2, 3));
    Click(dlg->FindWindow(wxID_CANCEL));
  });
}

// Reset takes effect at once on g_options and on the EngineOption settings, so leaving with Cancel
// afterwards does not bring the old values back.
TEST_F(OptionsFile, ResetThenCancelKeepsTheDefaultsButNotTheEngineThresholds) {
  g_options.ActiveShapeColor = *wxRED;
  g_options.InactiveShapeColor = *wxBLUE;
  g_options.UseGeneralization = true;
  g_options.AutoGenThreshold = false;
  g_options.MatchingThreshold = 9;
  g_options.GeneralizationThreshold = 8;
  SetEngineAwayFromDefaults();
  // 5 and 6 differ both from the options' 9 and 8 and from the defaults 100000 and 0, so a
  // threshold copied into the engine from either source would show.
  Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD, 5.0);
  Kestrel::wxKSetDoubleParameter(g_engine.get(), OB_PARAMETER_GENERALIZATION_THRESHOLD, 6.0);
  const int result = RunDialog([&](OptionsDlg* dlg) {
    EXPECT_EQ(dlg->MatchingSpin()->GetValue(), 9);
    Click(dlg->FindWindow(wxID_RESET));
    KGuiTest::PumpEvents(100);
    EXPECT_EQ(dlg->MatchingSpin()->GetValue(), 100000);
    EXPECT_EQ(dlg->SpeedBox()->GetStringSelection(), "High");
    Click(dlg->FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  ExpectOptionDefaults();
  ExpectEngineDefaults();
  EXPECT_EQ(EngineDouble(OB_PARAMETER_RECOGNITION_THRESHOLD), 5.0);
  EXPECT_EQ(EngineDouble(OB_PARAMETER_GENERALIZATION_THRESHOLD), 6.0);
}

// A box is ticked and a threshold typed before leaving, so there is something that could be
// applied by mistake. The second round also depends on the first having left the options
// untouched.
TEST_F(OptionsFile, CancelAndTheCloseBoxApplyNothing) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    const int result = RunDialog([&](OptionsDlg* dlg) {
      Click(dlg->TrackingBox());
      dlg->MatchingSpin()->SetValue(777);
      KGuiTest::PumpEvents(50);
      // Close sends the dialog a close event, which wxDialog by default treats as Cancel; that is
      // why both rounds expect wxID_CANCEL.
      if (closeBox)
        dlg->Close();
      else
        Click(dlg->FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(GetUseTracking());
    EXPECT_EQ(g_options.MatchingThreshold, 100000);
  }
}

}  // namespace

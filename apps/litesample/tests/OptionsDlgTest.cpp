// The options dialog driven as a person would: Cancel, Escape and the close box change
// nothing and leave the engine mutex alone; Save stores every control and sets the four
// engine parameters while holding that mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "OBEngineParameters.h"
#include "OptionsDlgImpl.h"
#include "WizardTestSupport.h"
#include "wxKParameters.h"

namespace {

using KGuiTest::ClickAt;
using KGuiTest::ModalAnswer;
using KGuiTest::PumpEvents;

// Holds the engine mutex on a thread of its own until told to let go, or for at most
// `limit`; remembers whether it had to give up on its own.
class EngineMutexHolder {
 public:
  // Does not return until the thread has the mutex, so a test can rely on its being held from the
  // next statement on.
  explicit EngineMutexHolder(std::chrono::milliseconds limit)
      : thread_([this, limit] {
          // Held until the thread function ends, which includes the onRelease_ call.
          wxMutexLocker lock(g_engineMutex);
          locked_ = true;
          const auto until = std::chrono::steady_clock::now() + limit;
          while (!release_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          // True when the loop ended through the time limit and not through Release. In these
          // tests that means something waited for the mutex for the full 4 seconds.
          timedOut_ = !release_;
          // Read while the lock is still held: nobody else can have set anything yet.
          if (onRelease_) onRelease_();
        }) {
    while (!locked_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Does not release the mutex itself: without an earlier Release the join lasts until the limit
  // runs out.
  ~EngineMutexHolder() { Join(); }
  void Release() { release_ = true; }
  void Join() {
    // The check lets a test join explicitly and the destructor join again without error.
    if (thread_.joinable()) thread_.join();
  }
  // Final once Join has returned; before that the thread may still be waiting.
  bool TimedOut() const { return timedOut_; }
  // To be set before Release. The thread looks at the function after it has seen release_, and
  // that atomic store is what makes the new value visible to it.
  void OnRelease(std::function<void()> f) { onRelease_ = std::move(f); }

 private:
  std::atomic<bool> locked_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> timedOut_{false};
  std::function<void()> onRelease_;
  // Declared last, because members are initialised in this order and the thread uses the flags and
  // the function as soon as it starts.
  std::thread thread_;
};

struct EngineValues {
  bool adaptingSep, enhanceMask, useTracking;
  double threshold;
  bool operator==(const EngineValues& o) const {
    // Comparing the doubles exactly is fine here, since the tests use whole thresholds such as
    // 4321, which a double holds without rounding.
    return adaptingSep == o.adaptingSep && enhanceMask == o.enhanceMask && useTracking == o.useTracking &&
           threshold == o.threshold;
  }
};

// Takes no lock, so it can also run on the holder's thread, where the engine mutex is already
// held.
EngineValues ReadEngine() {
  return EngineValues{Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ADAPTING_SEP),
                      Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ENHANCE_MASK),
                      Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_USE_TRACKING),
                      Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD)};
}

// Compares field by field, so a setting added to WizardSettings must be added here as well, or a
// change to it goes unnoticed.
bool SameSettings(const WizardSettings& a, const WizardSettings& b) {
  return a.UseTracking == b.UseTracking && a.EnhanceMask == b.EnhanceMask &&
         a.UseAdaptiveSeparationAlgorithm == b.UseAdaptiveSeparationAlgorithm && a.UseImageCount == b.UseImageCount &&
         a.LearnHandFramesCount == b.LearnHandFramesCount && a.LearnObjectFramesCount == b.LearnObjectFramesCount &&
         a.LearnHandSeconds == b.LearnHandSeconds && a.LearnObjectSeconds == b.LearnObjectSeconds &&
         a.RecognitionSimilarityThreshold == b.RecognitionSimilarityThreshold;
}

class OptionsDlgTest : public LiteTest::EngineTest {
 protected:
  void SetUp() override {
    // The base class goes first, as the settings are applied to the engine at the end of this
    // function.
    EngineTest::SetUp();
    WizardSettings::InitDefaults();
    WizardSettings::Load(g_settings);
    // Values unlike both the defaults and what the tests enter.
    g_settings.UseImageCount = true;
    // The four counts all differ, so a control wired to the wrong setting shows up as a wrong
    // number.
    g_settings.LearnHandFramesCount = 21;
    g_settings.LearnObjectFramesCount = 22;
    g_settings.LearnHandSeconds = 23;
    g_settings.LearnObjectSeconds = 24;
    g_settings.RecognitionSimilarityThreshold = 4321;
    // Brings the engine in line with the settings, so each test starts with the two in agreement.
    WizardSettings::ApplyToEngine(g_settings);
  }
};

TEST_F(OptionsDlgTest, ShowsTheSettingsInForce) {
  g_settings.UseTracking = true;
  g_settings.EnhanceMask = false;
  g_settings.UseAdaptiveSeparationAlgorithm = true;
  // Not run modally: the settings are loaded by an explicit call, and the controls are read
  // without any event loop.
  OptionsDlgImpl dialog(nullptr);
  dialog.LoadFromSettings();
  EXPECT_EQ(dialog.GetTitle(), "Options");
  EXPECT_TRUE(dialog.UseTrackingBox()->GetValue());
  EXPECT_FALSE(dialog.EnhanceMaskBox()->GetValue());
  EXPECT_TRUE(dialog.AdaptiveSeparationBox()->GetValue());
  EXPECT_TRUE(dialog.ImageCountButton()->GetValue());
  EXPECT_FALSE(dialog.TimeButton()->GetValue());
  EXPECT_EQ(dialog.HandFramesSpin()->GetValue(), 21);
  EXPECT_EQ(dialog.ObjectFramesSpin()->GetValue(), 22);
  EXPECT_EQ(dialog.HandSecondsSpin()->GetValue(), 23);
  EXPECT_EQ(dialog.ObjectSecondsSpin()->GetValue(), 24);
  EXPECT_EQ(dialog.ThresholdSlider()->GetValue(), 4321);
  EXPECT_EQ(dialog.HandFramesSpin()->GetMin(), 1);
  EXPECT_EQ(dialog.HandFramesSpin()->GetMax(), 1000);
  EXPECT_EQ(dialog.ThresholdSlider()->GetMin(), 0);
  EXPECT_EQ(dialog.ThresholdSlider()->GetMax(), 500000);
  EXPECT_GE(dialog.GetSize().GetWidth(), 591);
  EXPECT_GE(dialog.GetSize().GetHeight(), 378);
  // Every control within reach on screen: none cut off by the dialog's edge.
  dialog.Show();
  KGuiTest::PumpUntil([&] { return dialog.IsShownOnScreen(); }, 3000);
  PumpEvents(100);
  // Built from a size alone, so it starts at 0,0, matching the client coordinates each control is
  // converted to below.
  const wxRect client(dialog.GetClientSize());
  for (wxWindow* control : std::initializer_list<wxWindow*>{
           dialog.ObjectFramesSpin(), dialog.ObjectSecondsSpin(), dialog.HandSecondsSpin(), dialog.ThresholdSlider(),
           dialog.SaveButton(), dialog.CancelButton()}) {
    const wxRect inDialog(dialog.ScreenToClient(control->GetScreenPosition()), control->GetSize());
    // Contains asks for the whole rectangle, so a control that is partly cut off fails too.
    EXPECT_TRUE(client.Contains(inDialog)) << control->GetName() << " at " << inDialog.x << "," << inDialog.y << " "
                                           << inDialog.width << "x" << inDialog.height;
  }
  dialog.Hide();
}

TEST_F(OptionsDlgTest, CancelEscapeAndCloseChangeNothingAndLeaveTheEngineMutexAlone) {
  struct Way {
    const char* name;
    std::function<void(OptionsDlgImpl*)> dismiss;
  };
  const Way ways[] = {
      {"Cancel", [](OptionsDlgImpl* d) { ClickAt(d->CancelButton()->GetScreenRect()); }},
      {"Escape",
       [](OptionsDlgImpl* d) {
         // Without a window manager the keyboard goes to the window under the pointer.
         const wxRect r = d->ThresholdSlider()->GetScreenRect();
         wxUIActionSimulator simulator;
         simulator.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
         d->ThresholdSlider()->SetFocus();
         // Lets the pointer move and the focus change take effect before the key is sent.
         PumpEvents(50);
         simulator.Char(WXK_ESCAPE);
       }},
      {"close box", [](OptionsDlgImpl* d) { d->Close(); }},
  };
  for (const Way& way : ways) {
    const WizardSettings before = g_settings;
    // Read before the holder exists, as the state the engine must still have after the run.
    const EngineValues engineBefore = ReadEngine();
    // Were the run to take the mutex, it would wait here until the holder gives up.
    EngineMutexHolder holder(std::chrono::milliseconds(4000));
    ModalAnswer answer([&](wxDialog* dialog) {
      auto* options = static_cast<OptionsDlgImpl*>(dialog);
      // Edits that must be thrown away.
      options->UseTrackingBox()->SetValue(!before.UseTracking);
      // 999 and 77 lie within the controls' ranges and differ from the 21 and 4321 in force, so an
      // edit that got through would be seen.
      options->HandFramesSpin()->SetValue(999);
      options->ThresholdSlider()->SetValue(77);
      way.dismiss(options);
    });
    // Runs on this thread and returns once the dialog is dismissed. The holder is released after
    // that, so a run that wanted the mutex would have been stuck until the time limit.
    RunOptionsDialog(nullptr);
    holder.Release();
    // Joined before the check, so TimedOut gives its final answer.
    holder.Join();
    EXPECT_EQ(answer.Shown(), 1) << way.name;
    EXPECT_FALSE(holder.TimedOut()) << way.name << ": the run waited for the engine mutex";
    EXPECT_TRUE(SameSettings(g_settings, before)) << way.name;
    EXPECT_TRUE(ReadEngine() == engineBefore) << way.name;
  }
}

TEST_F(OptionsDlgTest, SaveStoresAllFourCountsAndSetsTheEngineUnderTheMutex) {
  // Both ends of the slider's range, each saved over an engine threshold of 4321.
  for (int threshold : {0, 500000}) {
    const EngineValues engineBefore = ReadEngine();
    // Holds the mutex from before the dialog opens, so Save cannot reach the engine until the
    // releaser has acted.
    EngineMutexHolder holder(std::chrono::milliseconds(4000));
    EngineValues engineWhileHeld{};
    // Reads the engine at the last moment before the mutex is free. A Save that set parameters
    // without waiting would show up here.
    holder.OnRelease([&] { engineWhileHeld = ReadEngine(); });
    // Declared outside the answer, because the thread started there is joined after the dialog has
    // closed.
    std::thread releaser;
    ModalAnswer answer([&](wxDialog* dialog) {
      auto* options = static_cast<OptionsDlgImpl*>(dialog);
      // The fixture starts with image count selected, so choosing time is a real change, which
      // UseImageCount then has to reflect.
      ClickAt(options->TimeButton()->GetScreenRect());
      PumpEvents(100);
      options->UseTrackingBox()->SetValue(true);
      options->EnhanceMaskBox()->SetValue(true);
      options->AdaptiveSeparationBox()->SetValue(false);
      options->HandFramesSpin()->SetValue(31);
      options->ObjectFramesSpin()->SetValue(32);
      options->HandSecondsSpin()->SetValue(33);
      options->ObjectSecondsSpin()->SetValue(34);
      options->ThresholdSlider()->SetValue(threshold);
      ClickAt(options->SaveButton()->GetScreenRect());
      // The run now waits for the mutex on this thread; let the holder go a little later.
      releaser = std::thread([&holder] {
        // Long enough for Save to be waiting already, and far below the holder's limit of 4000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Release();
      });
    });
    RunOptionsDialog(nullptr);
    holder.Join();
    // Not joinable if the dialog was not answered, and joining such a thread would throw.
    if (releaser.joinable()) releaser.join();

    EXPECT_FALSE(holder.TimedOut());
    EXPECT_TRUE(engineWhileHeld == engineBefore) << "the engine changed before the mutex was taken";
    EXPECT_FALSE(g_settings.UseImageCount);
    EXPECT_EQ(g_settings.LearnHandFramesCount, 31);
    EXPECT_EQ(g_settings.LearnObjectFramesCount, 32);
    EXPECT_EQ(g_settings.LearnHandSeconds, 33);
    EXPECT_EQ(g_settings.LearnObjectSeconds, 34);
    EXPECT_EQ(g_settings.RecognitionSimilarityThreshold, threshold);
    const EngineValues engine = ReadEngine();
    EXPECT_FALSE(engine.adaptingSep);
    EXPECT_TRUE(engine.enhanceMask);
    EXPECT_TRUE(engine.useTracking);
    EXPECT_EQ(engine.threshold, static_cast<double>(threshold));
    // Next round starts from a different engine state again.
    g_settings.UseImageCount = true;
    g_settings.RecognitionSimilarityThreshold = 4321;
    // Without this the second round would open with time already selected, and the click on that
    // button would prove nothing.
    WizardSettings::ApplyToEngine(g_settings);
  }
}

TEST_F(OptionsDlgTest, SaveWithImageCountKeepsBothTimes) {
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* options = static_cast<OptionsDlgImpl*>(dialog);
    const std::string shot = KGuiTest::SaveScreenshot("litesample-options");
    const wxImage screen = KGuiTest::LoadScreenshot(shot);
    // A failed screenshot skips just the look at the slider; the rest of the answer still has to
    // run so that the dialog gets saved.
    if (screen.IsOk()) {
      // The slider shows its value label and track, not a blank panel.
      EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, options->ThresholdSlider()->GetScreenRect(),
                                              options->ThresholdSlider()->GetBackgroundColour()));
    }
    // The times are changed while image count is the chosen mode. They must be stored all the
    // same, and the 21 hand frames must survive.
    options->HandSecondsSpin()->SetValue(41);
    options->ObjectSecondsSpin()->SetValue(42);
    ClickAt(options->SaveButton()->GetScreenRect());
  });
  RunOptionsDialog(nullptr);
  EXPECT_TRUE(g_settings.UseImageCount);
  EXPECT_EQ(g_settings.LearnHandFramesCount, 21);
  EXPECT_EQ(g_settings.LearnHandSeconds, 41);
  EXPECT_EQ(g_settings.LearnObjectSeconds, 42);
}

}  // namespace

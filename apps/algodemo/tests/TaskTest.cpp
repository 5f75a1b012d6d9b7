/*
 * Calls a minimal task through a Task reference to pin the inherited defaults: finishing is agreed
 * to, with or without asking, and keys are left unhandled.
 */
#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/frame.h>

#include "Task.h"

namespace {

// A task with only the three operations every task must give; the rest is the base's.
class PictureCountTask : public Task {
 public:
  void SetImage(int index, Kestrel::Images::wxKImage*) override { lastIndex = index; }
  int GetImageCount() override { return 4; }
  ShapeList* GetShapes() override { return nullptr; }
  // Starts at -1 so that the 2 checked later can only come from the SetImage call.
  int lastIndex = -1;
};

TEST(TaskDefaults, NeverVetoesAndIgnoresKeysAndCommands) {
  PictureCountTask task;
  Task& asTask = task;
  wxFrame frame(nullptr, wxID_ANY, "task");
  for (bool ask : {false, true}) EXPECT_TRUE(asTask.Finish(&frame, ask));
  // The default has to agree even when it gets no frame.
  EXPECT_TRUE(asTask.Finish(nullptr, true));
  for (int code : {int(WXK_DELETE), int(WXK_BACK), int(WXK_RETURN), int(WXK_ESCAPE), int('a')}) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    EXPECT_FALSE(asTask.OnKey(key)) << code;
  }
  asTask.MarkInvalid();
  asTask.Reload();
  asTask.ReloadModels();
  asTask.SetImage(2, nullptr);
  EXPECT_EQ(task.lastIndex, 2);
  EXPECT_EQ(asTask.GetImageCount(), 4);
  EXPECT_EQ(asTask.GetShapes(), nullptr);
}

}  // namespace

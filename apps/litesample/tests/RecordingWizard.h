// The wizard as the pages' tests see it: it only notes what the pages ask of it.
#pragma once

#include <vector>

#include "LiteSample.h"

class RecordingWizard : public IWizard {
 public:
  void ShowPage(int index) override { Shown.push_back(index); }
  void Close() override { ++Closes; }

  std::vector<int> Shown;
  int Closes = 0;
};

#include "FrameGate.h"

#include "FrameCapturerThread.h"

namespace {
// How often a frame waiting at the gate looks whether its capture is being stopped.
constexpr int kGateStepMs = 20;
}  // namespace

bool FrameGate::Take() {
  while (m_semaphore.WaitTimeout(kGateStepMs) == wxSEMA_TIMEOUT) {
    if (FrameCapturerThread::StopRequestedForCurrentThread()) return false;
  }
  return true;
}

// The gate of a live page: one permit, taken by the capture thread before it posts a
// frame event and given back by the GUI thread once the frame is shown, so at most one
// frame event of the page is queued and the capture slows down to the GUI's pace.
// Taken by one thread and given back by another: a semaphore, not a mutex.
#pragma once

#include <wx/thread.h>

class FrameGate {
 public:
  FrameGate() : m_semaphore(1, 1) {}

  // Capture thread: waits for the permit. Gives up (false) once the capture is being
  // stopped: the GUI thread then waits for this thread and shows no more frames.
  bool Take();
  // GUI thread, after showing the frame.
  void Give() { m_semaphore.Post(); }

 private:
  wxSemaphore m_semaphore;
};

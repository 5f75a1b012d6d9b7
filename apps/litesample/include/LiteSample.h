// What every part of the wizard program shares: the wizard and page interfaces through
// which pages move the wizard on, the one recognition engine and the lock that
// serialises its use between the capture thread and the GUI thread.
#pragma once

#include <memory>

#include <wx/thread.h>

#include "wxOBEngine.h"

// The wizard as the pages see it; the main frame implements it.
class IWizard {
 public:
  virtual ~IWizard() = default;
  // Makes page `index` (0 to 9) the current one, deactivating the page shown before.
  virtual void ShowPage(int index) = 0;
  // Asks the program to close; the user confirms before anything closes.
  virtual void Close() = 0;
};

// Every wizard page: the frame activates a page after it became visible and
// deactivates it before it is hidden, so at most one page's camera callback is installed.
class IWizardPage {
 public:
  virtual ~IWizardPage() = default;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // While the frame's own dialog is open (the exit question, the options) the current
  // page holds: it makes no progress and opens no dialog of its own, so two dialogs
  // never stand over each other. Resume goes on where the page held; Deactivate ends a
  // hold too. Pages that never open dialogs have nothing to hold.
  virtual void Hold() {}
  virtual void Resume() {}
};

// The main frame's wizard; set by the start-up, never reset (the frame outlives the pages).
extern IWizard* g_wizard;

// The process-wide engine wrapper, set by the start-up and released at process exit.
extern std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> g_engine;

// Serialises the engine's use by the frame callbacks on the capture thread with the
// options' parameter changes on the GUI thread. Taken before the capture holder's
// mutex whenever both are held, never the other way round.
extern wxMutex g_engineMutex;

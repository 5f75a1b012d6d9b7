// The wizard frame's form: the step list on the left, the step description above the
// pages, and the Tools and Help menus. The behaviour lives in MainFrameImpl.
#pragma once

#include <wx/frame.h>

class wxBoxSizer;
class wxHtmlWindow;
class wxMenu;
class wxMenuBar;
class wxStaticText;

class MainFrame : public wxFrame {
 public:
  MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxSize(500, 300), long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  ~MainFrame() override;

  wxHtmlWindow* StepList() const { return m_stepList; }
  wxStaticText* StepDescription() const { return m_stepDescription; }
  wxMenu* ToolsMenu() const { return m_toolsMenu; }
  wxMenu* HelpMenu() const { return m_helpMenu; }
  int OptionsItemId() const { return m_optionsItemId; }
  int AboutItemId() const { return m_aboutItemId; }

 protected:
  virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
  virtual void OnOptions(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }

  wxBoxSizer* m_mainSizer;
  wxHtmlWindow* m_stepList;
  wxBoxSizer* m_pageSizer;
  wxStaticText* m_stepDescription;
  wxMenuBar* m_menuBar;
  wxMenu* m_toolsMenu;
  wxMenu* m_helpMenu;

 private:
  int m_optionsItemId = wxID_ANY;
  int m_aboutItemId = wxID_ANY;
};

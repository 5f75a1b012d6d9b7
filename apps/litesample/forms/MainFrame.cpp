/*
 * Builds the wizard's frame: a step list beside a column headed by the step description, plus the
 * menus. The page column starts with the description alone, and the derived frame adds the pages
 * to it. Close and menu events go to virtual handlers, which the derived frame overrides.
 */
#include "MainFrame.h"

#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxFrame(parent, id, title, pos, size, style, "frame") {
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  SetForegroundColour(wxColour(0, 0, 0));
  SetBackgroundColour(wxColour(255, 255, 255));

  m_mainSizer = new wxBoxSizer(wxVERTICAL);
  auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);

  m_stepList = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, "htmlWindow");
  m_stepList->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  m_stepList->SetBackgroundColour(wxColour(175, 238, 238));
  // The width is at least 180 and, with proportion 0 in the row, does not grow with the frame; -1
  // leaves the height open.
  m_stepList->SetMinSize(wxSize(180, -1));
  rowSizer->Add(m_stepList, 0, wxEXPAND, 5);

  m_pageSizer = new wxBoxSizer(wxVERTICAL);
  m_stepDescription = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_CENTRE, "staticText");
  m_stepDescription->Wrap(-1);
  m_stepDescription->SetFont(wxFont(14, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false));
  m_pageSizer->Add(m_stepDescription, 0, wxALL | wxEXPAND, 5);
  // Proportion 1 gives the page column all the width the step list leaves.
  rowSizer->Add(m_pageSizer, 1, wxEXPAND, 5);

  m_mainSizer->Add(rowSizer, 1, wxEXPAND, 5);
  SetSizer(m_mainSizer);
  Layout();

  m_menuBar = new wxMenuBar(0);
  m_toolsMenu = new wxMenu();
  // wxID_ANY makes the toolkit choose an id, so the result is stored: Connect and Disconnect both
  // need it to single out this item.
  m_optionsItemId = m_toolsMenu->Append(wxID_ANY, "&Options", wxEmptyString, wxITEM_NORMAL)->GetId();
  m_menuBar->Append(m_toolsMenu, "&Tools");
  m_helpMenu = new wxMenu();
  // The text after the tab is the item's shortcut key.
  m_aboutItemId = m_helpMenu->Append(wxID_ANY, "&About\tF1", wxEmptyString, wxITEM_NORMAL)->GetId();
  m_menuBar->Append(m_helpMenu, "&Help");
  SetMenuBar(m_menuBar);

  // With no receiver given, the frame itself handles the events.
  Connect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(MainFrame::OnClose));
  Connect(m_optionsItemId, wxEVT_MENU, wxCommandEventHandler(MainFrame::OnOptions));
  Connect(m_aboutItemId, wxEVT_MENU, wxCommandEventHandler(MainFrame::OnAbout));
}

MainFrame::~MainFrame() {
  // The stored ids let these calls match the bindings made in the constructor.
  Disconnect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(MainFrame::OnClose));
  Disconnect(m_optionsItemId, wxEVT_MENU, wxCommandEventHandler(MainFrame::OnOptions));
  Disconnect(m_aboutItemId, wxEVT_MENU, wxCommandEventHandler(MainFrame::OnAbout));
}

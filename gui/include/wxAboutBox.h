// The programs' About dialog: a logo, the program's name, version and copyright, and a
// list of the toolkit libraries linked in, read from each library's information record.
#pragma once

#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "KLifecycle.h"

namespace Kestrel {
namespace Gui {

// Fills a record through one library's information function; a failure is thrown as
// the wxKException* that wxKCheck makes of it.
typedef void (*wxLibraryInfoProc)(KLibraryInfoW* info);

void wxKCoreGetInfo(KLibraryInfoW* info);
void wxOBGetInfo(KLibraryInfoW* info);
void wxCameraManGetInfo(KLibraryInfoW* info);
void wxKVideoGetInfo(KLibraryInfoW* info);
void wxKImagesGetInfo(KLibraryInfoW* info);

class wxAboutBox : public wxDialog {
 public:
  // The window id of the Refresh button.
  static constexpr wxWindowID ID_REFRESH = 1000;

  wxAboutBox(wxWindow* parent, wxWindowID id, const wxString& product, const wxString& version,
             const wxString& copyright, const wxString& title, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize,
             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  ~wxAboutBox() override;

  void AddLibraryInfoProc(wxLibraryInfoProc proc);
  // Empties the list and fills it again from the callbacks, in the order they were added.
  // A callback's exception stops the filling there and goes on to the caller.
  void RefreshLibraries();
  void AddLibraryInfo(const KLibraryInfoW* info);

  wxListCtrl* GetLibraryList() const { return m_libraryList; }
  wxButton* GetRefreshButton() const { return m_refreshButton; }
  wxButton* GetOkButton() const { return m_okButton; }
  wxStaticBitmap* GetLogo() const { return m_logo; }
  wxStaticText* GetProductText() const { return m_productText; }
  wxStaticText* GetVersionText() const { return m_versionText; }
  wxStaticText* GetCopyrightText() const { return m_copyrightText; }

 protected:
  std::vector<wxLibraryInfoProc> m_infoProcs;
  wxStaticBitmap* m_logo;
  wxStaticText* m_productText;
  wxStaticText* m_versionText;
  wxStaticText* m_copyrightText;
  wxButton* m_refreshButton;
  wxButton* m_okButton;
  wxListCtrl* m_libraryList;

 private:
  void OnClose(wxCloseEvent& event);
  void OnRefresh(wxCommandEvent& event);
};

}  // namespace Gui
}  // namespace Kestrel

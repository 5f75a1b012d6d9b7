/// @file wxAboutBox.h
/// The programs' About dialog: a logo, the program's name, version and copyright, and a
/// list of the toolkit libraries linked in, read from each library's information record.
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

/// Fills a record through one library's information function; a failure is thrown as
/// the wxKException* that wxKCheck makes of it.
typedef void (*wxLibraryInfoProc)(KLibraryInfoW* info);

/// The core library's information record.
void wxKCoreGetInfo(KLibraryInfoW* info);
/// The engine library's information record.
void wxOBGetInfo(KLibraryInfoW* info);
/// The camera device manager's information record.
void wxCameraManGetInfo(KLibraryInfoW* info);
/// The video library's information record.
void wxKVideoGetInfo(KLibraryInfoW* info);
/// The image library's information record.
void wxKImagesGetInfo(KLibraryInfoW* info);

/// The About dialog. Its library list (Component, Version, Copyright) is filled from the
/// information callbacks added with AddLibraryInfoProc.
class wxAboutBox : public wxDialog {
 public:
  /// The window id of the Refresh button.
  static constexpr wxWindowID ID_REFRESH = 1000;

  /// Builds the dialog with the three texts; the list stays empty until RefreshLibraries.
  /// Closing the window ends the modal loop with wxID_CANCEL.
  wxAboutBox(wxWindow* parent, wxWindowID id, const wxString& product, const wxString& version,
             const wxString& copyright, const wxString& title, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize,
             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  /// Unbinds the dialog's handlers.
  ~wxAboutBox() override;

  /// Adds a callback for the next RefreshLibraries (the Refresh button runs it too).
  void AddLibraryInfoProc(wxLibraryInfoProc proc);
  /// Empties the list and fills it again from the callbacks, in the order they were added.
  /// A callback's exception stops the filling there and goes on to the caller.
  void RefreshLibraries();
  /// Appends one row from a filled record (title, version, copyright); the record stays the caller's.
  void AddLibraryInfo(const KLibraryInfoW* info);

  /// The library list control (owned by the dialog, as are the controls below).
  wxListCtrl* GetLibraryList() const { return m_libraryList; }
  /// The Refresh button.
  wxButton* GetRefreshButton() const { return m_refreshButton; }
  /// The OK button.
  wxButton* GetOkButton() const { return m_okButton; }
  /// The logo.
  wxStaticBitmap* GetLogo() const { return m_logo; }
  /// The product name text.
  wxStaticText* GetProductText() const { return m_productText; }
  /// The version text.
  wxStaticText* GetVersionText() const { return m_versionText; }
  /// The copyright text.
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

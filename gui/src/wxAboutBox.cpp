#include "wxAboutBox.h"

#include <wx/icon.h>
#include <wx/sizer.h>

#include "CameraMan.h"
#include "KImages.h"
#include "KVideo.h"
#include "OBEngine.h"
#include "wxAboutLogo.h"
#include "wxKException.h"

namespace Kestrel {
namespace Gui {

void wxKCoreGetInfo(KLibraryInfoW* info) { wxKCheck(KCoreGetInfoW(info)); }
void wxOBGetInfo(KLibraryInfoW* info) { wxKCheck(OBGetInfoW(info)); }
void wxCameraManGetInfo(KLibraryInfoW* info) { wxKCheck(CameraManGetInfoW(info)); }
void wxKVideoGetInfo(KLibraryInfoW* info) { wxKCheck(KVideoGetInfoW(info)); }
void wxKImagesGetInfo(KLibraryInfoW* info) { wxKCheck(KImagesGetInfoW(info)); }

namespace {
// Reinterprets the characters in place without converting them, so KChar must have the width and
// encoding of wchar_t, and the text must end with a zero.
wxString FromKChars(const KChar* text) { return wxString(reinterpret_cast<const wchar_t*>(text)); }
}  // namespace

wxAboutBox::wxAboutBox(wxWindow* parent, wxWindowID id, const wxString& product, const wxString& version,
                       const wxString& copyright, const wxString& title, const wxPoint& pos, const wxSize& size,
                       long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
  wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);

  wxFlexGridSizer* headerSizer = new wxFlexGridSizer(3);
  headerSizer->AddGrowableCol(1);
  m_logo = new wxStaticBitmap(this, wxID_ANY, MakeAboutLogo(), wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  m_logo->Enable(false);
  headerSizer->Add(m_logo, 0, wxALL, 5);

  wxBoxSizer* textSizer = new wxBoxSizer(wxVERTICAL);
  m_productText = new wxStaticText(this, wxID_ANY, product, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  textSizer->Add(m_productText, 0, wxALL, 5);
  m_versionText = new wxStaticText(this, wxID_ANY, wxString::Format("Version %s", version), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
  textSizer->Add(m_versionText, 0, wxALL, 5);
  m_copyrightText = new wxStaticText(this, wxID_ANY, copyright, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  textSizer->Add(m_copyrightText, 0, wxALL, 5);
  headerSizer->Add(textSizer, 0, wxEXPAND | wxALL, 5);

  m_refreshButton = new wxButton(this, ID_REFRESH, "&Refresh", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "button");
  headerSizer->Add(m_refreshButton, 0, wxALIGN_RIGHT | wxALIGN_BOTTOM, 0);
  mainSizer->Add(headerSizer, 0, wxEXPAND | wxALL, 5);

  m_libraryList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                                 "listCtrl");
  m_libraryList->InsertColumn(0, "Component", wxLIST_FORMAT_LEFT);
  m_libraryList->InsertColumn(1, "Version", wxLIST_FORMAT_CENTRE);
  m_libraryList->InsertColumn(2, "Copyright", wxLIST_FORMAT_LEFT);
  m_libraryList->SetMinSize(wxSize(640, 240));
  // A vertical box sizer takes only the horizontal alignment of an item; the vertical
  // one is meaningless there and wx 3.2 asserts on it, so it is left out.
  mainSizer->Add(m_libraryList, 1, wxEXPAND | wxALL, 5);

  // Needs no handler here: wxDialog itself ends the modal run with wxID_OK for a button of this
  // id.
  m_okButton = new wxButton(this, wxID_OK, "&OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  mainSizer->Add(m_okButton, 0, wxALL | wxALIGN_RIGHT, 5);

  SetSizer(mainSizer);
  SetTitle(wxString::Format("%s %s", "About", product));
  SetIcon(wxNullIcon);
  SetBackgroundColour(wxColour(255, 255, 255, 255));
  // Comes after every control is in the sizer, because it measures them. The list counts with its
  // 640 x 240 minimum, so the size argument does not last, and centring waits for the final size.
  mainSizer->Fit(this);
  mainSizer->SetSizeHints(this);
  Centre(wxBOTH);

  Bind(wxEVT_CLOSE_WINDOW, &wxAboutBox::OnClose, this);
  m_refreshButton->Bind(wxEVT_BUTTON, &wxAboutBox::OnRefresh, this);
}

wxAboutBox::~wxAboutBox() {
  // The button is still alive here: wx deletes child windows in the base class destructor, after
  // this body.
  Unbind(wxEVT_CLOSE_WINDOW, &wxAboutBox::OnClose, this);
  m_refreshButton->Unbind(wxEVT_BUTTON, &wxAboutBox::OnRefresh, this);
}

// Registration order is row order, and a function registered twice gives two rows. The table
// changes only at the next RefreshLibraries.
void wxAboutBox::AddLibraryInfoProc(wxLibraryInfoProc proc) { m_infoProcs.push_back(proc); }

void wxAboutBox::RefreshLibraries() {
  // Emptied first, so that a second refresh replaces the rows instead of doubling them. If a query
  // throws, the rows already added stay and the widths are not adjusted.
  m_libraryList->DeleteAllItems();
  for (wxLibraryInfoProc proc : m_infoProcs) {
    // Zeroed anew for each library, so a field that one query leaves unset cannot show the
    // previous library's value.
    KLibraryInfoW info = {};
    proc(&info);
    AddLibraryInfo(&info);
  }
  m_libraryList->SetColumnWidth(0, wxLIST_AUTOSIZE);
  m_libraryList->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
  m_libraryList->SetColumnWidth(2, wxLIST_AUTOSIZE);
}

void wxAboutBox::AddLibraryInfo(const KLibraryInfoW* info) {
  // Inserting at the current count appends; the returned index addresses the other two columns.
  // Version parts 2, 1, 0 and 7 read 2.1.0.7.
  long row = m_libraryList->InsertItem(m_libraryList->GetItemCount(), FromKChars(info->Title));
  m_libraryList->SetItem(row, 1,
                         wxString::Format("%d.%d.%d.%d", info->VersionMajor, info->VersionMinor, info->VersionBuild,
                                          info->VersionRevision));
  m_libraryList->SetItem(row, 2, FromKChars(info->Copyright));
}

// Both programs create the box on the stack: ending the modal run returns control to
// that frame, which then destroys the box; Destroy() here would delete it twice.
void wxAboutBox::OnClose(wxCloseEvent&) { EndModal(wxID_CANCEL); }

void wxAboutBox::OnRefresh(wxCommandEvent&) { RefreshLibraries(); }

}  // namespace Gui
}  // namespace Kestrel

// A source of pictures for learning and recognition: the user chooses it in a dialog,
// it is opened, and then it hands out its pictures by index, one new image wrapper per
// request (owned by the caller), with a name for each. The main frame keeps at most one.
// Calling order: ChooseSource, Open, then any number of GetCount, GetImage and GetName;
// indexes are the caller's to keep within 0 .. count-1.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace Kestrel {
namespace Images {
class wxKImage;
}
}  // namespace Kestrel

class ImageLoader {
 public:
  virtual ~ImageLoader() {}
  // True when the user confirmed a choice; a cancelled dialog leaves the source as it was.
  virtual bool ChooseSource(wxWindow* parent) = 0;
  // True when the source has pictures.
  virtual bool Open() = 0;
  virtual int GetCount() = 0;
  // A new wrapper owning its image; an unreadable picture throws the toolkit exception.
  virtual Kestrel::Images::wxKImage* GetImage(int index) = 0;
  virtual wxString GetName(int index);
};

#include "ModelListBox.h"

void ModelListBox::Update() {
#ifdef __WXGTK__
  // The list's own GDK window: GTK creates it when the list is first mapped.
  wxArrayGdkWindows windows;
  if (!GTKGetWindow(windows)) return;
#endif
  wxCheckListBox::Update();
}

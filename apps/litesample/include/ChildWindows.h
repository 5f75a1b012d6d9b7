// The windows of one kind inside a window, at any depth, in creation order: how the
// demonstration and the tests find a page's buttons, views and gauges as a person
// finds them on screen, without reaching into the page's members.
#pragma once

#include <vector>

#include <wx/window.h>

template <class T>
void FindChildWindows(wxWindow* window, std::vector<T*>* found) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* match = dynamic_cast<T*>(child)) found->push_back(match);
    FindChildWindows(child, found);
  }
}

template <class T>
std::vector<T*> FindChildWindows(wxWindow* window) {
  std::vector<T*> found;
  FindChildWindows(window, &found);
  return found;
}

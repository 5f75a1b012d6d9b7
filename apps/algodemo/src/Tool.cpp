/*
 * Default tool hooks: mouse events are skipped onward, keys stay unhandled, nothing is drawn.
 */
#include "Tool.h"

void Tool::Activate(ShapeList*) {}

void Tool::Deactivate() {}

void Tool::OnMouse(wxMouseEvent& event) { event.Skip(); }

bool Tool::OnKey(wxKeyEvent&) { return false; }

void Tool::Draw(wxGraphicsContext*) {}

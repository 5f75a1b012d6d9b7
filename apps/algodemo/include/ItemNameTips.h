// Whole item names for a list that may be narrower than its longest names (a docked pane
// keeps the width it was given, and the window's own width bounds it): the item under
// the mouse shows its whole name in a tooltip.
#pragma once

class wxListBox;

void ShowItemNamesInTooltips(wxListBox* list);

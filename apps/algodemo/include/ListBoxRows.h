// The height at which a list box shows its lines without a scroll bar.
#pragma once

class wxListBox;

// The most lines a list box is made tall enough for; more are scrolled.
constexpr int kListBoxRowsShown = 10;

// The list box's height for all of its lines, at most kListBoxRowsShown of them, as the
// toolkit lays them out once the list is on screen (before, a height that surely holds
// them), and never below the best size wxWidgets gives the list box.
int ListBoxHeightForRows(wxListBox* list);

// Answers the program's modal dialogs in a test. wx's own message box passes the modal
// hook twice for one box, so each dialog is answered, counted and noted only once:
// while it is still modal.
#pragma once

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "GuiTest.h"

namespace AlgoTest {

class DialogAnswers {
 public:
  // `answer` ends the dialog (EndModal); it sees each dialog once.
  explicit DialogAnswers(std::function<void(wxDialog*)> answer);
  int Count() const { return static_cast<int>(Texts.size()); }

  // Each dialog's message (a message box's text, a text entry's prompt), in order.
  std::vector<wxString> Texts;

 private:
  std::function<void(wxDialog*)> answer_;
  KGuiTest::ModalAnswer hook_;
};

// The message of a message box or text-entry dialog; "" for other dialogs.
wxString DialogText(wxDialog* dialog);

}  // namespace AlgoTest

/*
 * Default task hooks: keys stay unhandled, Finish agrees, the rest do nothing.
 */
#include "Task.h"

bool Task::OnKey(wxKeyEvent&) { return false; }

bool Task::Finish(wxWindow*, bool) { return true; }

void Task::MarkInvalid() {}

void Task::Reload() {}

void Task::ReloadModels() {}

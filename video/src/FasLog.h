// Messages of the seeking layer. They reach the standard error stream only while
// the process-wide switches are on; the video reader switches them off.
#pragma once

extern int SHOW_ERROR_MESSAGES;
extern int SHOW_WARNING_MESSAGES;

void fas_error(const char* message);
void fas_warning(const char* message);
void fas_table_error(const char* message);

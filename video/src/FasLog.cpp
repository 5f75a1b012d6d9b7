#include "FasLog.h"

#include <stdio.h>

int SHOW_ERROR_MESSAGES = 0;
int SHOW_WARNING_MESSAGES = 0;

void fas_error(const char* message) {
  if (SHOW_ERROR_MESSAGES) fprintf(stderr, " ===> ffmpeg_fas: %s\n", message);
}

void fas_warning(const char* message) {
  if (SHOW_WARNING_MESSAGES) fprintf(stderr, " ---- ffmpeg_fas: %s\n", message);
}

void fas_table_error(const char* message) {
  if (SHOW_ERROR_MESSAGES) fprintf(stderr, " ===> seek_indices: %s\n", message);
}

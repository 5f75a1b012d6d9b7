// litesample: the guided wizard. main only enters wxWidgets, which checks its build
// options and creates the application object.
#include <wx/app.h>

#include "OBSampleApp.h"

wxIMPLEMENT_APP_NO_MAIN(OBSampleApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }

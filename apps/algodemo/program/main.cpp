// The algorithm demonstration program. The command line is not parsed.
#include <wx/app.h>

#include "OBSampleApp.h"

// The standard application factory: it checks the library's build options and makes
// the one application object.
wxIMPLEMENT_APP_NO_MAIN(OBSampleApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }

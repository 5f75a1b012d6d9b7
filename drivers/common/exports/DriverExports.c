/* The export every driver module shares, compiled into each module (see DriverSupport.h). */
#include "DriverSupport.h"

const KChar* GetErrorText(int result) { return DriverLastErrorText(result); }

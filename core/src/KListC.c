/* Compiles the list header as C, the way the separately built driver plug-ins
   include it, so that its layout assertions are checked by the C compiler too. */
#include "KList.h"

typedef char KListCheckedAsC[sizeof(KList) > 0 ? 1 : -1];

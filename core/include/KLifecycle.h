/* Process and thread start and end of the core library. */
#ifndef KLIFECYCLE_H
#define KLIFECYCLE_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

void KCoreInitialize(void);
void KCoreUninitialize(void);
void KCoreThreadInitialize(void);
void KCoreThreadUninitialize(void);

K_EXTERN_C_END

#endif /* KLIFECYCLE_H */

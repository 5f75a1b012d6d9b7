#include "KLifecycle.h"

#include "ErrorSlot.h"
#include "ThreadLocal.h"

extern "C" {

void KCoreInitialize(void) {
  // Without the key the toolkit still works, but keeps no last-error records.
  Kestrel::ErrorSlot::Create();
}

void KCoreUninitialize(void) {
  Kestrel::ThreadLocal::RunThreadDestructors();
  Kestrel::ErrorSlot::Delete();
}

void KCoreThreadInitialize(void) {}

void KCoreThreadUninitialize(void) { Kestrel::ThreadLocal::RunThreadDestructors(); }

}  // extern "C"

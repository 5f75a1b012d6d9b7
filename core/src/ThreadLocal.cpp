#include "ThreadLocal.h"

#include <pthread.h>
#include <cstdlib>

namespace Kestrel {
namespace ThreadLocal {

struct Key {
  pthread_key_t key;
  Destructor destructor;
  Key* previous;
  Key* next;
};

namespace {
// Newest first. Keys are made and deleted on the main thread only, while no
// other thread uses the toolkit, so the list needs no lock.
Key* g_head = nullptr;
}  // namespace

bool Create(Destructor destructor, Key** pKey) {
  Key* record = static_cast<Key*>(std::calloc(1, sizeof(Key)));
  if (!record) return false;
  if (pthread_key_create(&record->key, destructor) != 0) {
    std::free(record);
    return false;
  }
  record->destructor = destructor;
  record->next = g_head;
  if (g_head) g_head->previous = record;
  g_head = record;
  *pKey = record;
  return true;
}

void Delete(Key* key) {
  if (!key) return;
  if (key->previous) key->previous->next = key->next;
  else g_head = key->next;
  if (key->next) key->next->previous = key->previous;
  pthread_key_delete(key->key);
  std::free(key);
}

bool Set(Key* key, void* value) { return key && pthread_setspecific(key->key, value) == 0; }

void* Get(Key* key) { return key ? pthread_getspecific(key->key) : nullptr; }

void RunThreadDestructors() {
  for (Key* key = g_head; key; key = key->next) {
    void* value = pthread_getspecific(key->key);
    if (!value) continue;
    if (key->destructor) key->destructor(value);
    pthread_setspecific(key->key, nullptr);
  }
}

}  // namespace ThreadLocal
}  // namespace Kestrel

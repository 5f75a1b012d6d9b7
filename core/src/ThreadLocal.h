// The small layer of thread-local keys under the last-error slot.
#pragma once

namespace Kestrel {
namespace ThreadLocal {

struct Key;
using Destructor = void (*)(void*);

bool Create(Destructor destructor, Key** pKey);
void Delete(Key* key);
bool Set(Key* key, void* value);
void* Get(Key* key);
// Runs the calling thread's destructors for every key whose value is set, then clears it.
void RunThreadDestructors();

}  // namespace ThreadLocal
}  // namespace Kestrel

// The last-error slot: created by KCoreInitialize, deleted by KCoreUninitialize.
#pragma once

namespace Kestrel {
namespace ErrorSlot {
bool Create();
void Delete();
}  // namespace ErrorSlot
}  // namespace Kestrel

// The shape items of one picture, with the selection and the invalid mark. For learning
// it also keeps the learning task's model in step with the items: Learn brings the model
// up to date, RemoveSelected takes an item's learned instance out again.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "ShapeItem.h"

namespace Kestrel {
namespace Images {
class wxKImage;
}
namespace Orbiscan {
class wxOBModel;
}
}  // namespace Kestrel

class ShapeList {
 public:
  ShapeList() = default;
  ShapeList(const ShapeList&) = delete;
  ShapeList& operator=(const ShapeList&) = delete;

  void SelectFirst();
  // Takes the selected item (and its learned instance, if any) out; selects the first left.
  void RemoveSelected(Kestrel::Orbiscan::wxOBModel* model, uint32_t learningModelId);
  // Learns the pending items of `image` into the model; items the engine refuses leave.
  void Learn(Kestrel::Orbiscan::wxOBModel* model, Kestrel::Images::wxKImage* image);

  std::list<std::unique_ptr<ShapeItem>> Items;
  ShapeItem* Selected = nullptr;
  bool Invalid = false;

 private:
  void Erase(std::list<std::unique_ptr<ShapeItem>>::iterator item);
  void PutBackIntoEngine(Kestrel::Orbiscan::wxOBModel* model);
};

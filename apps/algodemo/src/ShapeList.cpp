#include "ShapeList.h"

#include <vector>

#include "AppEngine.h"
#include "EngineModels.h"
#include "wxKImage.h"
#include "wxOBEngine.h"

using Kestrel::Orbiscan::wxOBModel;
using Kestrel::Orbiscan::wxOBShape;

namespace {
const int32_t kLearned = 1;
}  // namespace

void ShapeList::SelectFirst() { Selected = Items.empty() ? nullptr : Items.front().get(); }

void ShapeList::Erase(std::list<std::unique_ptr<ShapeItem>>::iterator item) {
  const bool wasSelected = item->get() == Selected;
  Items.erase(item);
  if (wasSelected) SelectFirst();
}

void ShapeList::PutBackIntoEngine(wxOBModel* model) {
  if (!model->IsEmpty()) EngineAddModel(model, kLearningModelId);
}

void ShapeList::RemoveSelected(wxOBModel* model, uint32_t learningModelId) {
  auto selected = Items.begin();
  while (selected != Items.end() && selected->get() != Selected) ++selected;
  if (selected == Items.end()) {
    SelectFirst();
    return;
  }
  ShapeItem& item = **selected;
  if (!item.Modified || item.NeedsUpdate) {
    // An added model is locked: out of the engine, change, back in (the engine leaves an
    // empty model out).
    EngineRemoveModel(learningModelId);
    g_engine->GetLearning()->RemoveFromModel(model, static_cast<uint32_t>(item.Id));
    EngineAddModel(model, learningModelId);
  }
  Items.erase(selected);
  SelectFirst();
}

void ShapeList::Learn(wxOBModel* model, Kestrel::Images::wxKImage* image) {
  if (EngineModelCount() > 0) EngineRemoveModel(kLearningModelId);

  for (auto& item : Items) {
    if (!item->NeedsUpdate) continue;
    g_engine->GetLearning()->RemoveFromModel(model, static_cast<uint32_t>(item->Id));
    // That instance is gone now, whatever happens next.
    item->NeedsUpdate = false;
  }

  std::vector<ShapeItem*> pending;
  std::vector<wxOBShape*> shapes;
  for (auto& item : Items)
    if (item->Modified) {
      pending.push_back(item.get());
      shapes.push_back(item->Shape);
    }

  if (!pending.empty()) {
    const int32_t count = static_cast<int32_t>(pending.size());
    std::vector<uint32_t> refIds(pending.size());
    std::vector<int32_t> statuses(pending.size());
    try {
      g_engine->GetLearning()->UpdateModel(model, image, count, nullptr, shapes.data(), refIds.data(),
                                           statuses.data());
    } catch (Kestrel::wxKException*) {
      // The outlines stay pending (Modified, their old Id) so that nothing looks learned
      // that is not, and the model goes back where it was.
      PutBackIntoEngine(model);
      throw;
    }
    // Only a successful call takes the outlines: their flags are cleared here.
    for (ShapeItem* item : pending) item->Modified = false;
    PutBackIntoEngine(model);
    for (size_t i = 0; i < pending.size(); ++i) {
      if (statuses[i] == kLearned) {
        pending[i]->Id = static_cast<int32_t>(refIds[i]);
        continue;
      }
      for (auto it = Items.begin(); it != Items.end(); ++it)
        if (it->get() == pending[i]) {
          Erase(it);
          break;
        }
    }
    return;
  }
  PutBackIntoEngine(model);
}

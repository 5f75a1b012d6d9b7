// The engine's blob loaders: an outline, a colour model and a whole model. A blob
// that loads must save to a blob that loads back to the same bytes; a refused one
// must leave a clean object (the loaders promise that to the engine).
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "KError.h"
#include "KException.h"
#include "OBColorHist.h"
#include "OBModel.h"
#include "OBModelClass.h"
#include "OBShape.h"

namespace FuzzTargets {
namespace {

using Bytes = std::vector<uint8_t>;
using Kestrel::KException;
using Kestrel::Orbiscan::Internal::ColorHistHSF;
using Kestrel::Orbiscan::Internal::kHeadingUp;
using Kestrel::Orbiscan::Internal::OBModel;
using Kestrel::Orbiscan::Internal::OBShape;

// Toolkit exceptions are heap objects thrown by pointer; a refusal is one of them.
template <class F>
bool Refused(F&& f) {
  // Anything thrown other than a KException pointer passes through and is not taken for a refusal.
  try {
    f();
    return false;
  } catch (KException* e) {
    delete e;
    return true;
  }
}

Bytes SavedShape(const OBShape& shape) {
  Bytes blob(shape.GetSerializedSize());
  uint32_t size = 0;
  shape.Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &size);
  return blob;
}

// The loader may stop before the end of the blob, so the checks use consumed rather than size. The
// first save need only match it in length; the byte comparison is between the two saves.
std::string RunShape(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return "";
  OBShape shape;
  uint32_t consumed = 0;
  if (Refused([&] { shape.Deserialize(data, static_cast<uint32_t>(size), &consumed); })) {
    // Starts at -1 so that a getter which writes nothing cannot pass for an empty outline.
    int32_t count = -1;
    double heading = 0;
    shape.GetPointCount(&count);
    shape.GetHeading(&heading);
    return count == 0 && heading == kHeadingUp ? "" : "a refused outline keeps points or heading";
  }
  if (consumed > size) return "an outline read past its blob";
  const Bytes first = SavedShape(shape);
  if (first.size() != consumed) return "an outline saves to another size than it read";
  OBShape again;
  uint32_t consumedAgain = 0;
  if (Refused([&] { again.Deserialize(first.data(), static_cast<uint32_t>(first.size()), &consumedAgain); }))
    return "a saved outline is refused";
  return SavedShape(again) == first ? "" : "a saved outline loads to another outline";
}

// An empty result stands for a failed save, which RunColourModel tests for.
Bytes SavedColourModel(const ColorHistHSF& model) {
  Bytes blob(static_cast<size_t>(model.GetSerializedSize()));
  int32_t size = 0;
  if (!model.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size)) blob.clear();
  return blob;
}

std::string RunColourModel(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFFu) return "";
  ColorHistHSF model;
  // A recognisable earlier model: a refused load must leave its 3 x 4 bins and the 42 at (1, 2) as
  // they were, whereas a refused outline must end up empty.
  model.Init(3, 4, 0, 180, 0, 255);
  model.Hist.at<float>(1, 2) = 42.0f;
  if (!model.Deserialize(data, static_cast<int32_t>(size))) {
    return model.Bins0 == 3 && model.Bins1 == 4 && model.Hist.at<float>(1, 2) == 42.0f
               ? ""
               : "a refused colour model changed the model";
  }
  if (model.Hist.rows != model.Bins0 || model.Hist.cols != model.Bins1) return "bins and counts disagree";
  const Bytes first = SavedColourModel(model);
  // The length test also keeps the comparison below inside the input. Bytes after the model are
  // allowed, so only the front of data is compared.
  if (first.empty() || first.size() > size) return "a colour model saves to more than it read";
  if (std::memcmp(first.data(), data, first.size()) != 0) return "a colour model saves to other bytes";
  return "";
}

// The flat functions: the model blob reaches programs through them.
Bytes SavedModel(HKObject model) {
  // Each failure gives an empty blob, including a written count that differs from the announced
  // size.
  uint32_t size = 0;
  if (OBModelGetSize(model, &size) < 0) return {};
  Bytes blob(size);
  uint32_t written = 0;
  if (OBModelSaveToMemoryEx(model, blob.data(), size, &written) < 0 || written != size) return {};
  return blob;
}

std::string RunModel(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return "";
  OBModel* model = new OBModel();
  const HKObject handle = model->GetHandle();
  std::string fault;
  // Clears any earlier record, so that the code compared after a refusal cannot be left over from
  // another input.
  KErrorClear();
  const KResult r = OBModelLoadFromMemory(handle, data, static_cast<uint32_t>(size));
  KBool empty = K_FALSE;
  if (r < 0) {
    if (KErrorGetCode(KErrorGetLast()) != r) fault = "a refused model without its error record";
    else if (OBModelIsEmpty(handle, &empty) < 0 || !empty) fault = "a refused model keeps instances";
  } else {
    // Faults are collected in a chain instead of returned at once, so both models are freed on
    // every branch.
    const Bytes first = SavedModel(handle);
    OBModel* again = new OBModel();
    if (first.empty()) fault = "a loaded model cannot be saved";
    else if (OBModelLoadFromMemory(again->GetHandle(), first.data(), static_cast<uint32_t>(first.size())) < 0)
      fault = "a saved model is refused";
    else if (SavedModel(again->GetHandle()) != first)
      fault = "a saved model loads to another model";
    KObjectFree(again->GetHandle());
  }
  KObjectFree(handle);
  KErrorClear();
  return fault;
}

}  // namespace

// These names select the target in Find and name its corpus folder, so a rename must reach the
// seed writer and the saved corpus too.
std::vector<Target> BlobTargets() {
  return {{"shape", RunShape}, {"colour_model", RunColourModel}, {"model", RunModel}};
}

}  // namespace FuzzTargets

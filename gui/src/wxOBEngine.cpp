#include "wxOBEngine.h"

#include <memory>

namespace Kestrel {
namespace Orbiscan {

wxOBEngine::wxOBEngine(HKObject hEngine, bool claimHandle)
    : wxKObject(hEngine, nativeType, claimHandle), m_pSegmentation(nullptr), m_pLearning(nullptr),
      m_pRecognition(nullptr) {
  try {
    InitMembers();
  } catch (...) {
    // This destructor does not run for a half-built wrapper; the base's still frees a
    // claimed handle.
    DestroyMembers();
    throw;
  }
}

wxOBEngine::~wxOBEngine() { DestroyMembers(); }

void wxOBEngine::InitMembers() {
  // Each part is stored as soon as it is complete: a later failure keeps it.
  auto segmentation = std::make_unique<OBSegmentation>(this);
  delete m_pSegmentation;
  m_pSegmentation = segmentation.release();

  auto learning = std::make_unique<OBLearning>(this);
  delete m_pLearning;
  m_pLearning = learning.release();

  auto recognition = std::make_unique<OBRecognition>(this);
  recognition->m_pRecognitionDetails = new OBRecognition::RecognitionDetailsCollection(this);
  delete m_pRecognition;
  m_pRecognition = recognition.release();
}

// The results and their outlines go first, then the segmentation images, so every
// wrapper of an object the engine owns is gone before the base frees the engine.
void wxOBEngine::DestroyMembers() {
  delete m_pRecognition;
  m_pRecognition = nullptr;
  delete m_pLearning;
  m_pLearning = nullptr;
  delete m_pSegmentation;
  m_pSegmentation = nullptr;
}

wxOBModel* wxOBEngine::CreateModel() const {
  HKObject hModel = nullptr;
  wxKCheck(OBEngineCreateModel(GetHandle(), &hModel));
  return wxKWrapNew<wxOBModel>(hModel);
}

}  // namespace Orbiscan
}  // namespace Kestrel

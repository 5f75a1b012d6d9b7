#include "wxOBEngine.h"

namespace Kestrel {
namespace Orbiscan {

using Images::wxKImage;

wxOBEngine::OBSegmentation::~OBSegmentation() { DiscardImages(); }

void wxOBEngine::OBSegmentation::Discard(wxKImage*& member) {
  wxKImage* image = member;
  member = nullptr;
  // A wrapper whose registration was refused never became the engine's; asking the
  // engine to release it would throw out of a destructor.
  if (image && image->GetOwner() == m_pEngine) m_pEngine->RemoveOwned(image);
  delete image;
}

void wxOBEngine::OBSegmentation::DiscardImages() {
  Discard(m_pMask);
  Discard(m_pBackground);
  Discard(m_pSegmented);
}

wxKImage* wxOBEngine::OBSegmentation::Provide(wxKImage*& member, HKImage hImage) {
  // The engine makes its images anew whenever its frame size changes, also through a
  // call that bypasses this part: a wrapper of another handle would point at a freed
  // image, so it is replaced.
  if (member && member->GetHandle() != hImage) Discard(member);
  if (!member) {
    member = wxKImage::FromHandle(hImage, false);
    // Verifies that the engine owns the image; a refused wrapper stays in its member
    // and goes with the next size change or the engine wrapper.
    m_pEngine->AddOwned(member);
  }
  return member;
}

bool wxOBEngine::OBSegmentation::LearnBackground(wxKImage* pImage, wxKImage** pBackground) {
  if (!pImage) wxKArgumentNullException::Throw("pImage");
  if (!pBackground) wxKArgumentNullException::Throw("pBackground");
  HKImage hBackground = nullptr;
  KBool needMoreFrames = K_FALSE;
  wxKCheck(OBEngineLearnBackground(m_pEngine->GetHandle(), pImage->GetHandle(), &hBackground, &needMoreFrames));
  *pBackground = Provide(m_pBackground, hBackground);
  return needMoreFrames != K_FALSE;
}

bool wxOBEngine::OBSegmentation::Segment(wxKImage* pImage, wxKImage** pMask, wxKImage** pBackground,
                                         wxKImage** pSegmented) {
  if (!pImage) wxKArgumentNullException::Throw("pImage");
  if (!pMask) wxKArgumentNullException::Throw("pMask");
  if (!pBackground) wxKArgumentNullException::Throw("pBackground");
  if (!pSegmented) wxKArgumentNullException::Throw("pSegmented");
  HKImage hMask = nullptr, hBackground = nullptr, hSegmented = nullptr;
  KBool isForeground = K_FALSE;
  wxKCheck(OBEngineSegment(m_pEngine->GetHandle(), pImage->GetHandle(), &hMask, &hBackground, &hSegmented,
                           &isForeground));
  *pMask = Provide(m_pMask, hMask);
  *pBackground = Provide(m_pBackground, hBackground);
  *pSegmented = Provide(m_pSegmented, hSegmented);
  return isForeground != K_FALSE;
}

OBImageSize wxOBEngine::OBSegmentation::GetImageSize() const {
  OBImageSize size = {0, 0};
  wxKCheck(OBEngineGetImageSize(m_pEngine->GetHandle(), &size));
  return size;
}

void wxOBEngine::OBSegmentation::SetImageSize(OBImageSize size) {
  const OBImageSize old = GetImageSize();
  wxKCheck(OBEngineSetImageSize(m_pEngine->GetHandle(), &size));
  if (old.Width != size.Width || old.Height != size.Height) DiscardImages();
}

void wxOBEngine::OBSegmentation::ResetBackgroundLearning() {
  wxKCheck(OBEngineResetBackgroundLearning(m_pEngine->GetHandle()));
}

void wxOBEngine::OBSegmentation::ResetObjectModel() { wxKCheck(OBEngineResetObjectModel(m_pEngine->GetHandle())); }

void wxOBEngine::OBSegmentation::ResetHolderModel() { wxKCheck(OBEngineResetHolderModel(m_pEngine->GetHandle())); }

uint32_t wxOBEngine::OBSegmentation::GetObjectModelSize() const {
  uint32_t size = 0;
  wxKCheck(OBEngineGetObjectModelSize(m_pEngine->GetHandle(), &size));
  return size;
}

uint32_t wxOBEngine::OBSegmentation::SaveObjectModelToMemory(void* buffer, uint32_t bufferSize) const {
  uint32_t written = 0;
  wxKCheck(OBEngineSaveObjectModelToMemoryEx(m_pEngine->GetHandle(), buffer, bufferSize, &written));
  return written;
}

void wxOBEngine::OBSegmentation::LoadHolderModelFromMemory(const void* buffer, uint32_t bufferSize) {
  wxKCheck(OBEngineLoadHolderModelFromMemory(m_pEngine->GetHandle(), buffer, bufferSize));
}

}  // namespace Orbiscan
}  // namespace Kestrel

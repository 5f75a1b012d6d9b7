// An instance written into an associative memory, and the candidate positions of a
// model's instances read back from its memory over a picture.
#pragma once

#include <cstdint>

#include "AssocMemory.h"
#include "OBImageMedia.h"
#include "OBModelClass.h"
#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Where the memory suggests an instance: the instance, three unused values, the
// position in the picture, the scale against the instance's box and the score.
struct MemoryCandidate {
  int32_t instanceIndex;
  double unused[3];
  double X;
  double Y;
  double scale;
  double score;
};

// Writes the square of the outline's bounding box under id when it lies inside the
// picture; *pBox receives the squared box. Returns 1 (also when nothing was written).
int32_t WriteInstanceToMemory(IMedia* pMedia, const OBShape* shape, AssociativeMemory* memory, OBBox* pBox,
                              int32_t id);
// Scans the picture with the model's memory; one candidate per hit, in hit order.
void ReadMemoryCandidates(OBModel* model, const Kestrel::Images::KImage* image, SimpleVector<AMScanResult>* hits,
                          SimpleVector<MemoryCandidate>* candidates);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

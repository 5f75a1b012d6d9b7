// Diagnostic drawings of one match record over copies of the test and model
// pictures. Pictures and outputs are headers over 24-bit RGB pixels (kpfRgb images
// through KImageToIplImage); colours are therefore given in RGB order. Every routine
// returns without drawing when a pointer argument is NULL, and skips a record's
// pair whose indices do not lie inside both templates.
#pragma once

#include <cstdint>

#include "KmsfMatchingDetails.h"
#include "KmsfTemplate.h"
#include "OBImageMedia.h"
#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Stacked: the test picture (or its warped copy) on top, the model picture below.
void DrawMatchAffineWarped(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                           IplImage* output, const FtrTemplateKMSF* testTemplate,
                           const FtrTemplateKMSF* modelTemplate, const OBShape* outline);
void DrawMatchAffinePair(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                         IplImage* output, const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                         const OBShape* outline);
// Output of the test picture's size.
void DrawMatchAffine(const MatchRecord* record, const IplImage* testImage, IplImage* output,
                     const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                     const OBShape* outline);

// The perspective twins fit a projective map to the record's pairs. Where the pairs
// do not determine one, they fall back to the record's similarity transform, so a
// diagnostic picture never fails for want of spread in the keypoints.
void DrawMatchPerspectiveWarped(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                                IplImage* output, const FtrTemplateKMSF* testTemplate,
                                const FtrTemplateKMSF* modelTemplate, const OBShape* outline);
void DrawMatchPerspectivePair(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                              IplImage* output, const FtrTemplateKMSF* testTemplate,
                              const FtrTemplateKMSF* modelTemplate, const OBShape* outline);
void DrawMatchPerspective(const MatchRecord* record, const IplImage* testImage, IplImage* output,
                          const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                          const OBShape* outline);

// Every record of the details over the stacked pictures: the model rectangle mapped
// by each record, the record's pairs as circles with direction lines, and the
// unmapped rectangle over the model picture.
void DrawAllMatchesAffine(const MatchingDetailsKMSF* details, const IplImage* testImage, const IplImage* modelImage,
                          IplImage* output, const FtrTemplateKMSF* testTemplate,
                          const FtrTemplateKMSF* modelTemplate, const OBBox* modelRectangle);

// The mean truncated positions of a record's test and model keypoints, rounded half
// up; all four 0 when an argument is missing or the record does not exist.
void GetPairCentroids(const MatchingDetailsKMSF* details, const FtrTemplateKMSF* testTemplate,
                      const FtrTemplateKMSF* modelTemplate, int32_t* pTestX, int32_t* pTestY, int32_t* pModelX,
                      int32_t* pModelY, int32_t recordIndex);

// The picture's edges with every instance's scored placements in red and the best
// one in yellow; details[i] belongs to outlines[i].
void DrawMatchBoxesOnEdges(const MatchingDetailsKMSF* const* details, const OBShape* const* outlines,
                           int32_t outlineCount, const IplImage* picture, IplImage* output);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

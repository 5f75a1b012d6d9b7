/*
 * Makes a grayscale copy of the image, warps it by the affine matrix into a clone of that copy,
 * and hands the clone to the caller, who then owns it.
 */
#include "OBImageHandles.h"
#include "OBGeometry.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

Kestrel::Images::KImage* WarpImageAffine(const Kestrel::Images::KImage* image, const cv::Mat& m) {
  const ::KImage* record = ImageRecord(image);
  HKImage grayHandle = nullptr;
  KCheck(KImageCreateFromImage(kpfGrayscale, 0, const_cast<HKObject>(&record->Header), &grayHandle));
  ImagePtr gray = AdoptImage(grayHandle);
  // The warp needs a buffer separate from its source.
  ImagePtr result = CloneImage(gray.get());
  CvGuard([&] {
    const cv::Mat src = MatView(gray.get());
    cv::Mat dst = MatView(result.get());
    WarpAffineLinear(src, dst, m);
  });
  return result.release();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

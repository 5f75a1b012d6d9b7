// Turns a rough 8-bit mask into filled, simplified blobs: smoothing closes small
// gaps and holes, the outlines are simplified to polygons and each is filled on its
// own (holes included), and every set pixel ends as 255. The border is cleared.
#pragma once

#include <opencv2/core.hpp>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

void FillSmoothedBlobs(cv::Mat& mask);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

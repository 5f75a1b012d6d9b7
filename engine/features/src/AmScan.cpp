// Scanning the image given to SetImage with a window at several scales: the
// positions where a stored patch is found (ScanImage), grouped into objects
// (ObjectRecognition), and followed from frame to frame (ObjectTracking).
#include <cmath>
#include <limits>

#include "AmInternal.h"
#include "AssocMemory.h"
#include "KTypes.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

const char* const kRecognition = "CvAssociativeMemory::ObjectRecognition";
const char* const kTracking = "CvAssociativeMemory::ObjectTracking";

// Moves the window over the image at the scales 0.75, 1.0, 1.25 ... of the memory's
// window, calling visit(x, y, w, h) at every position.
template <class Visit>
void WindowScan(CvAssociativeMemory* am, Visit&& visit) {
  // Cleared before the size test below, so a window too large for the image leaves an empty list
  // rather than the hits of the previous scan.
  am->hitList.clear();
  const int32_t L = am->maxLevels;
  const int32_t qx = am->baseWidth >> L, qy = am->baseHeight >> L;
  int32_t k = 0;
  // A window width of 80 is scanned at 60, 80, 100 and so on, until the width or height no longer
  // fits the image.
  int32_t ww = static_cast<int32_t>(am->windowWidth * 0.75), wh = static_cast<int32_t>(am->windowHeight * 0.75);
  if (ww > am->imageWidth || wh > am->imageHeight) return;
  for (;;) {
    CvAssociativeMemory::SetWindowSize(am, ww, wh);
    // Never 0: a zero step would visit one position forever.
    am->scanStepX = std::max(1, (((ww / qx) * 2) >> (L - 3)) - 1);
    // With maxLevels 4, qy 5 and a window height of 60: 60 / 5 is 12, doubled 24, shifted right by
    // 1 gives 12, less 1 is a step of 11 pixels.
    am->scanStepY = std::max(1, (((wh / qy) * 2) >> (L - 3)) - 1);
    // The square of twice the step's diagonal: steps of 3 and 4 give 25 * 4 = 100, so hits closer
    // than 10 pixels may merge. It is set anew for each scale, while the hits of earlier scales
    // stay in the list.
    am->mergeRadius2 = (am->scanStepX * am->scanStepX + am->scanStepY * am->scanStepY) * 4;
    for (int32_t y = 0; y < am->imageHeight - wh; y += am->scanStepY)
      for (int32_t x = 0; x < am->imageWidth - ww; x += am->scanStepX) visit(x, y, ww, wh);
    ++k;
    const double scale = 0.75 + 0.25 * k;
    ww = static_cast<int32_t>(am->windowWidth * scale);
    if (ww > am->imageWidth) break;
    wh = static_cast<int32_t>(am->windowHeight * scale);
    if (wh > am->imageHeight) break;
  }
}

struct Means {
  int32_t x, y, width, height, centreX, centreY;
  double similarity;
};

// Turns a hit's sums into averages by integer division, then derives the corner from the mean
// centre: centre 50 and width 21 give x = 50 - 10 = 40. A count of 0 returns all zeros instead of
// dividing.
Means MeansOf(const CvAMHit& h) {
  Means m{};
  if (h.count == 0) return m;
  m.width = h.sumWidth / h.count;
  m.height = h.sumHeight / h.count;
  m.centreX = h.sumCentreX / h.count;
  m.centreY = h.sumCentreY / h.count;
  m.x = m.centreX - (m.width >> 1);
  m.y = m.centreY - (m.height >> 1);
  m.similarity = h.sumSimilarity / h.count;
  return m;
}

CvAMResult Record(const CvAssociativeMemory* am, int32_t data, const cv::Rect& r, double similarity,
                  AmTrackUserSlot* slot = nullptr) {
  return CvAMResult{data, r.x, r.y, r.width, r.height, similarity, am->entryCount, slot};
}

// One position of ObjectRecognition and ObjectTracking: events 1 and 2, and the match
// joined to the first hit of its data value near enough, or a new hit.
void AddRecognitionHit(CvAssociativeMemory* am, RcgAMFunc callback, void* user, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
  cv::Rect rect;
  int32_t* pData = nullptr;
  double similarity = 0.0;
  // Reads without learn, so a window whose best child is rejected at some level counts as a miss
  // even if the levels above it matched.
  const int32_t found = CvAssociativeMemory::Read(am, x, y, w, h, &rect, &pData, nullptr, nullptr, &similarity, false);
  const int32_t data = pData != nullptr ? *pData : 0;
  if (found != 1) {
    // A miss reports the window as visited; a match the rectangle the read refined it to.
    CvAMResult record = Record(am, data, cv::Rect(x, y, w, h), similarity);
    callback(kAmEventMiss, &record, user);
    return;
  }
  CvAMResult record = Record(am, data, rect, similarity);
  // The record lives on this stack frame; a callback that needs it later has to copy it.
  callback(kAmEventMatch, &record, user);
  AmJoinHit(am->hitList, rect, similarity, data, am->mergeRadius2);
}

// The scans need the level tables of Create.
bool CheckCreated(const CvAssociativeMemory* am, RcgAMFunc callback, const char* function) {
  if (callback == nullptr) {
    AM_REPORT(kAmStatusBadPointer, function, "The pointer of RcgAMFunc is NULL");
    return false;
  }
  if (am->root == nullptr) {
    AM_REPORT(kAmStatusBadPointer, function, "Associative memory is not created");
    return false;
  }
  return true;
}

// Two rounds of weighing the filter's samples by their closeness to the measured
// displacement (window units) and advancing it; the tracker then holds the new state.
void UpdateTracker(const CvAssociativeMemory* am, CvAMTrack& t, float ex, float ey, int32_t cx, int32_t cy, int32_t w,
                   int32_t h, double similarity, uint64_t frame) {
  // The second round weighs the set that the first one resampled and diffused, which draws the
  // samples further towards the same measurement.
  for (int round = 0; round < 2; ++round) {
    for (int32_t i = 0; i < t.filter.GetSampleCount(); ++i) {
      const AmParticleFilter::Sample& s = t.filter.GetSample(i);
      const float a = ex - s.s0, b = ey - s.s1;
      // A bell curve on each axis, 1 at no distance. With stepX2 = 25, a sample 10 units off in x
      // gets exp(-100 / 100), about 0.37, from that axis. If every product underflows to 0,
      // UpdateByTime weighs the samples equally.
      t.filter.SetConfidence(i, std::exp(-a * a / (4.0f * am->stepX2)) * std::exp(-b * b / (4.0f * am->stepY2)));
    }
    t.filter.UpdateByTime();
  }
  t.active = 1;
  t.centreX = cx;
  t.centreY = cy;
  t.motionX = t.filter.GetState0();
  t.motionY = t.filter.GetState1();
  t.width = w;
  t.height = h;
  t.similarity += similarity;
  // Marks the tracker as served in this frame: TrackCluster then passes over it and ObjectTracking
  // does not search for it.
  t.lastUpdate = frame;
  t.updates += 1;
}

// Step 3 of tracking for one cluster: learning it when it fades, then handing it to
// the nearest tracker of its data value or starting a tracker.
void TrackCluster(CvAssociativeMemory* am, const CvAMHit& hit, RcgAMFunc callback, void* user, bool learn,
                  double learnThreshold) {
  const Means m = MeansOf(hit);
  // Factors from image pixels to window units: with baseWidth 40 and a cluster 80 wide, rx is 0.5
  // and a move of 20 pixels counts as 10 units.
  const float rx = static_cast<float>(am->baseWidth) / static_cast<float>(m.width);
  const float ry = static_cast<float>(am->baseHeight) / static_cast<float>(m.height);
  const int64_t dw = m.width - am->windowWidth, dh = m.height - am->windowHeight;
  // Learns only a cluster whose mean similarity is below the threshold and whose size is near the
  // memory's window: 10 pixels off in both directions gives 200, which must be less than sizeGate.
  // The products are 64-bit.
  if (learn && learnThreshold > m.similarity && dw * dw + dh * dh < am->sizeGate) {
    const cv::Rect r(m.centreX - (am->windowWidth >> 1), m.centreY - (am->windowHeight >> 1), am->windowWidth,
                     am->windowHeight);
    // Only a window lying wholly inside the image is learned; near a border the cluster is tracked
    // but not written.
    if (r.x >= 0 && r.y >= 0 && r.width <= am->imageWidth - r.x && r.height <= am->imageHeight - r.y) {
      CvAssociativeMemory::Write(am, r.x, r.y, r.width, r.height, &hit.data);
      CvAMResult record = Record(am, hit.data, r, m.similarity);
      callback(kAmEventLearned, &record, user);
    }
  }

  CvAMTrack* best = nullptr;
  float bestDistance = 2147483647.0f;
  for (auto& track : am->trackList) {
    CvAMTrack& t = *track;
    // A tracker already updated or started in this frame is passed over, so it takes at most one
    // cluster per frame. Where two clusters compete, the earlier in hitList goes first.
    if (!t.active || t.lastUpdate == am->frameCount || t.data != hit.data) continue;
    // Motion is kept in window units, so dividing by the factor returns it to pixels: motion 10
    // with rx 0.5 predicts a centre 20 pixels further on.
    const float px = static_cast<float>(t.centreX) + t.motionX / rx;
    const float py = static_cast<float>(t.centreY) + t.motionY / ry;
    const float ax = rx * (px - static_cast<float>(m.centreX)), ay = ry * (py - static_cast<float>(m.centreY));
    const float distance = std::trunc(ax * ax) + std::trunc(ay * ay);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = track.get();
    }
  }
  // The gate is scaled like the squared distance: a trackGate of 400 with both factors 0.5 becomes
  // 100.
  if (best != nullptr && bestDistance < std::trunc(static_cast<float>(am->trackGate) * rx * ry)) {
    // The displacement is measured from the tracker's last centre, not from the predicted one,
    // because the filter's state is the motion itself.
    UpdateTracker(am, *best, rx * static_cast<float>(m.centreX - best->centreX),
                  ry * static_cast<float>(m.centreY - best->centreY), m.centreX, m.centreY, m.width, m.height,
                  m.similarity, am->frameCount);
    return;
  }

  // Inactive trackers are reused before the list grows.
  CvAMTrack* fresh = nullptr;
  for (auto& track : am->trackList)
    if (!track->active) {
      fresh = track.get();
      break;
    }
  if (fresh == nullptr) {
    // Incremented before use, so each new tracker's filter gets its own seed. A reused tracker
    // keeps its generator where it stopped; Spread resets the samples but does not reseed.
    am->trackList.emplace_back(new CvAMTrack(++am->trackerSeed));
    fresh = am->trackList.back().get();
  }
  fresh->filter.Spread(am->lowerBound, am->upperBound);
  fresh->active = 1;
  fresh->centreX = m.centreX;
  fresh->centreY = m.centreY;
  fresh->width = m.width;
  fresh->height = m.height;
  fresh->motionX = fresh->motionY = 0.0f;
  fresh->similarity = m.similarity;
  fresh->data = hit.data;
  // Stamped with this frame so that a later cluster of the same scan cannot take the new tracker.
  fresh->lastUpdate = am->frameCount;
  fresh->updates = 0;
  // Deletes the user value left by the tracker's former use, so that it is not passed on to the
  // new object.
  fresh->user.reset();
}

// Keeps both rectangles because they serve different ends: the window read is what a relearning
// writes, the refined one gives the tracker its new place and size.
struct Measurement {
  cv::Rect window;   // the window read
  cv::Rect refined;  // the rectangle the read ended on
  int32_t data = 0;
  uint64_t hits = 0;
  double similarity = 0.0;
};

// Reads with learn on, which goes past rejected children and creates no entries. The result is
// therefore ignored, and callers judge by data and similarity.
Measurement ReadLearning(CvAssociativeMemory* am, const cv::Rect& window) {
  Measurement m;
  m.window = window;
  int32_t* pData = nullptr;
  CvAssociativeMemory::Read(am, window.x, window.y, window.width, window.height, &m.refined, &pData, nullptr, &m.hits,
                            &m.similarity, true);
  m.data = pData != nullptr ? *pData : 0;
  return m;
}

// Step 4c-e of tracking for a tracker no cluster took: it is looked for around its
// predicted centre, relearned when it fades, and updated with what was found.
void SearchTracker(CvAssociativeMemory* am, CvAMTrack& t, RcgAMFunc callback, void* user, bool learn,
                   double relearnThreshold) {
  const float rx = static_cast<float>(am->baseWidth) / static_cast<float>(t.width);
  const float ry = static_cast<float>(am->baseHeight) / static_cast<float>(t.height);
  const int32_t px = static_cast<int32_t>(static_cast<float>(t.centreX) + t.motionX / rx);
  const int32_t py = static_cast<int32_t>(static_cast<float>(t.centreY) + t.motionY / ry);
  // A prediction past the left or top border is moved to the border. Past the right or bottom
  // border the search is given up below, and the tracker keeps its old lastUpdate and ages.
  cv::Rect first(std::max(0, px - (am->windowWidth >> 1)), std::max(0, py - (am->windowHeight >> 1)), am->windowWidth,
                 am->windowHeight);
  if (first.width > am->imageWidth - first.x || first.height > am->imageHeight - first.y) return;
  const Measurement head = ReadLearning(am, first);
  Measurement best = head;
  bool bestMatchesData = head.data == t.data;

  // The four further reads are centred on where the first read ended, half a step to each side,
  // and use the base size instead of the window size.
  const int32_t cx = head.refined.x + (head.refined.width >> 1), cy = head.refined.y + (head.refined.height >> 1);
  const int32_t hx = am->stepX >> 1, hy = am->stepY >> 1;
  const int32_t shifts[4][2] = {{-hx, 0}, {hx, 0}, {0, -hy}, {0, hy}};
  for (const auto& s : shifts) {
    // Clipped to the image where the shift would take the window across its border.
    int32_t x0 = cx - (am->baseWidth >> 1) + s[0], y0 = cy - (am->baseHeight >> 1) + s[1];
    int32_t x1 = x0 + am->baseWidth, y1 = y0 + am->baseHeight;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, am->imageWidth);
    y1 = std::min(y1, am->imageHeight);
    if (x1 - x0 < 1 || y1 - y0 < 1) continue;
    const Measurement m = ReadLearning(am, cv::Rect(x0, y0, x1 - x0, y1 - y0));
    if (m.data != t.data) continue;
    // The first read with the tracker's own data replaces a foreign one whatever their
    // similarities: 0.3 with the right data beats 0.9 with another. After that only a higher
    // similarity wins.
    if (!bestMatchesData || m.similarity > best.similarity) {
      best = m;
      bestMatchesData = true;
    }
  }

  // Relearns only inside a band: with a relearnThreshold of 0.2, a similarity of 0.35 on an entry
  // with 51 hits is written again, while 0.5 or an entry with 50 hits is not.
  if (learn && best.data == t.data && best.similarity > relearnThreshold && best.similarity < 0.5 && best.hits > 50) {
    CvAssociativeMemory::Write(am, best.window.x, best.window.y, best.window.width, best.window.height, &t.data);
    CvAMResult record = Record(am, t.data, best.window, best.similarity, &t.user);
    callback(kAmEventLearned, &record, user);
  }
  const int32_t mx = best.refined.x + (best.refined.width >> 1), my = best.refined.y + (best.refined.height >> 1);
  UpdateTracker(am, t, static_cast<float>(mx - t.centreX), static_cast<float>(my - t.centreY), mx, my,
                best.refined.width, best.refined.height, best.similarity, am->frameCount);
}

}  // namespace

// Joins the first hit in list order that is near enough, not the nearest one. The mean centre
// moves with each rectangle joined, so the grouping depends on the order of the scan.
void AmJoinHit(std::vector<CvAMHit>& hits, const cv::Rect& rect, double similarity, int32_t data,
               int32_t mergeRadius2) {
  const int32_t cx = rect.x + (rect.width >> 1), cy = rect.y + (rect.height >> 1);
  for (CvAMHit& hit : hits) {
    if (hit.data != data) continue;
    const int64_t mx = hit.count == 0 ? 0 : hit.sumCentreX / hit.count;
    const int64_t my = hit.count == 0 ? 0 : hit.sumCentreY / hit.count;
    // A distance equal to the radius does not join: with mergeRadius2 100, a centre 9 pixels away
    // is merged and one 10 pixels away starts a new hit.
    if ((mx - cx) * (mx - cx) + (my - cy) * (my - cy) >= mergeRadius2) continue;
    hit.sumCentreX += cx;
    hit.sumCentreY += cy;
    hit.sumWidth += rect.width;
    hit.sumHeight += rect.height;
    hit.sumSimilarity += similarity;
    hit.count += 1;
    return;
  }
  hits.push_back(CvAMHit{cx, cy, rect.width, rect.height, similarity, 1, data});
}

int32_t AssociativeMemory::ScanImage(SimpleVector<AMScanResult>* pResults) {
  if (pResults == nullptr) return K_E_ARGUMENT_NULL;
  CvAssociativeMemory* am = state;
  // Cleared before the root test, so a memory without a root yields success and an empty list.
  pResults->Clear();
  if (am->root == nullptr) return 0;
  WindowScan(am, [am](int32_t x, int32_t y, int32_t w, int32_t h) {
    cv::Rect rect;
    int32_t* pData = nullptr;
    double similarity = 0.0;
    if (CvAssociativeMemory::Read(am, x, y, w, h, &rect, &pData, nullptr, nullptr, &similarity, false) != 1) return;
    // Each match stays a hit of its own with count 1; unlike the two callback scans, nothing is
    // merged here.
    am->hitList.push_back(CvAMHit{rect.x + (rect.width >> 1), rect.y + (rect.height >> 1), rect.width, rect.height,
                                  similarity, 1, pData != nullptr ? *pData : 0});
  });
  pResults->SetCount(static_cast<int32_t>(am->hitList.size()));
  for (int32_t i = 0; i < pResults->GetCount(); ++i) {
    const Means m = MeansOf(am->hitList[static_cast<size_t>(i)]);
    *pResults->Get(i) = AMScanResult{static_cast<uint32_t>(am->hitList[static_cast<size_t>(i)].data),
                                     m.x,
                                     m.y,
                                     m.width,
                                     m.height,
                                     m.similarity,
                                     0,
                                     0};
  }
  return 0;
}

void CvAssociativeMemory::ObjectRecognition(CvAssociativeMemory* am, RcgAMFunc callback, void* user) {
  if (!CheckCreated(am, callback, kRecognition)) return;
  // Sent only after the checks, so a refused call raises no events at all.
  callback(kAmEventStart, nullptr, user);
  WindowScan(am,
             [&](int32_t x, int32_t y, int32_t w, int32_t h) { AddRecognitionHit(am, callback, user, x, y, w, h); });
  for (const CvAMHit& hit : am->hitList) {
    const Means m = MeansOf(hit);
    CvAMResult record = Record(am, hit.data, cv::Rect(m.x, m.y, m.width, m.height), m.similarity);
    callback(kAmEventObject, &record, user);
  }
  callback(kAmEventEnd, nullptr, user);
}

void CvAssociativeMemory::ObjectTracking(CvAssociativeMemory* am, RcgAMFunc callback, void* user, bool learn,
                                         double learnThreshold, double relearnThreshold) {
  if (!CheckCreated(am, callback, kTracking)) return;
  callback(kAmEventStart, nullptr, user);
  WindowScan(am,
             [&](int32_t x, int32_t y, int32_t w, int32_t h) { AddRecognitionHit(am, callback, user, x, y, w, h); });
  // Clusters go first: whatever they update or start carries this frame's number, which tells the
  // loop below which trackers still need a search.
  for (const CvAMHit& hit : am->hitList) TrackCluster(am, hit, callback, user, learn, learnThreshold);
  for (auto& track : am->trackList) {
    CvAMTrack& t = *track;
    // A tracker last updated in frame 10 is dropped in frame 51. Its user value is deleted at
    // once, but the object stays in the list for reuse.
    if (t.active && am->frameCount - t.lastUpdate >= 41) {
      t.active = 0;
      t.user.reset();
    }
    if (!t.active) continue;
    // Halved once per frame while updates add to it, so a steady 0.4 per frame settles near 0.8
    // just after each addition.
    t.similarity *= 0.5;
    CvAMResult record =
        Record(am, t.data, cv::Rect(t.centreX - (t.width >> 1), t.centreY - (t.height >> 1), t.width, t.height),
               t.similarity, &t.user);
    // Sent before the search, so a tracker that no cluster took is reported at its previous
    // position. The callback may fill the user slot here.
    callback(kAmEventTracked, &record, user);
    if (t.lastUpdate != am->frameCount) SearchTracker(am, t, callback, user, learn, relearnThreshold);
  }
  // Advanced only after all trackers are handled, since the tests above compare lastUpdate with
  // one number for the whole frame.
  ++am->frameCount;
  callback(kAmEventEnd, nullptr, user);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
